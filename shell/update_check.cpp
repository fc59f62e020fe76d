#include "shell/update_check.h"

#include "core/user_agent.h"
#include "platform/download_worker.h"
#include "shell/service_addresses.h"

UpdateCheck::UpdateCheck(QObject* parent) : QObject(parent) {}

UpdateCheck::~UpdateCheck() = default;

void UpdateCheck::check_now()
{
    const QString server = update_server_address();
    if (server.isEmpty() || worker_)
        return;
    DownloadWorker::Request request;
    request.url = address_below(server, QString::fromLatin1(VersionFile::k_file_name)).toUtf8();
    request.user_agent = k_browser_user_agent;
    request.timeout_ms = timeout_ms_;
    request.stall_timeout_ms = timeout_ms_;
    request.max_bytes = k_max_bytes;
    worker_ = std::make_unique<DownloadWorker>(request, this, [this](const DownloadWorker::Result& result) {
        // The worker has ended; dropping it joins a thread that is done.
        worker_.reset();
        take_answer(result.answered, result.status, result.error, result.truncated, result.body);
        emit check_ended();
    });
    worker_->start();
}

void UpdateCheck::take_answer(bool answered, long status, int error, bool truncated, const QByteArray& body)
{
    // An error page is not a version file, and neither is a body we had to cut: a
    // real one is a few hundred bytes.
    if (!answered || error != 0 || truncated || status < 200 || status > 299)
        return;
    const auto file = parse_version_file(body);
    if (!file || !names_other_version(*file, program_version()))
        return;
    found_ = *file;
    emit update_found();
}
