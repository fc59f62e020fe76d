#include "platform/curl_http_transport.h"

#include "platform/download_worker.h"
#include "playback/engine_errors.h"

#include <QUrl>

std::unique_ptr<HttpTransport> create_http_transport()
{
    return std::make_unique<CurlHttpTransport>();
}

CurlHttpTransport::CurlHttpTransport() = default;

CurlHttpTransport::~CurlHttpTransport()
{
    // Each worker ends at once when stopped; their answers die with the context.
    workers_.clear();
}

std::uint64_t CurlHttpTransport::get(const Request& request, Done done)
{
    const std::uint64_t id = next_id_++;
    DownloadWorker::Request r;
    r.url = QUrl(request.url).toEncoded();
    r.user_agent = request.user_agent;
    r.timeout_ms = request.timeout_ms;
    r.stall_timeout_ms = request.timeout_ms;
    r.max_bytes = request.max_bytes;
    auto worker = std::make_unique<DownloadWorker>(
        r, &context_, [this, id, done = std::move(done)](const DownloadWorker::Result& result) {
            // The worker has ended; dropping it joins a finished thread. A cancelled
            // one was dropped already and its answer never comes here.
            if (workers_.erase(id) == 0)
                return;
            Answer answer;
            // A body cut off by a failure is no answer, however much of it came.
            answer.answered = result.answered && result.error == 0;
            answer.status = result.status;
            answer.body = result.body;
            answer.too_large = result.truncated;
            answer.timed_out = result.error == engine_error::k_timeout;
            done(answer);
        });
    worker->start();
    workers_.emplace(id, std::move(worker));
    return id;
}

void CurlHttpTransport::cancel(std::uint64_t id)
{
    // Destroying a worker stops it and waits for its thread, which ends at once.
    workers_.erase(id);
}
