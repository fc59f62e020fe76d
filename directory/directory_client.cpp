#include "directory/directory_client.h"

#include "core/log.h"
#include "core/text_format.h"
#include "shell/service_addresses.h"

#include <QRandomGenerator>

#include <algorithm>

namespace {

QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

struct DirectoryClient::Job {
    // The request's address on one mirror.
    std::function<QString(const QString& server)> address;
    // Reads an answer's body and keeps what it found; false when the body is no
    // answer, so the next mirror is asked.
    std::function<bool(const QByteArray& body)> take;
    // What was found is told (the job is over).
    std::function<void()> deliver;
    // Every mirror failed; the last one's reason.
    std::function<void(const QString& reason)> fail;
    int first_mirror = -1;
    int tries = 0;
    // What the user is told when every mirror failed: the most telling of their
    // reasons, a server that answered before one that timed out before one that was
    // not reached.
    QString reason;
    int reason_weight = -1;
    std::uint64_t transfer = 0;
    bool dropped = false;
};

DirectoryClient::DirectoryClient(std::unique_ptr<HttpTransport> transport, const QString& base, QObject* parent)
    : QObject(parent), transport_(std::move(transport))
{
    // Only an address the program would open in a browser is asked anything.
    if (web_link(base).isValid())
        base_ = base.trimmed();
}

DirectoryClient::~DirectoryClient()
{
    // The transport goes first: no answer reaches a client that is half gone.
    transport_.reset();
}

QByteArray DirectoryClient::user_agent()
{
    // The directory counts its users by this; a plain, honest name with the version.
    return QByteArrayLiteral("Ondari/") + program_version().toUtf8();
}

void DirectoryClient::search(const DirectoryQuery& query)
{
    if (!enabled())
        return;
    cancel_search();
    auto job = std::make_shared<Job>();
    auto found = std::make_shared<std::vector<FoundStation>>();
    auto entries = std::make_shared<int>(0);
    const Job* raw = job.get();
    job->address = [query](const QString& server) { return directory_api::search_address(server, query); };
    job->take = [found, entries](const QByteArray& body) {
        std::optional<std::vector<FoundStation>> stations =
            directory_api::parse_stations(body, directory_api::k_max_page, entries.get());
        if (!stations)
            return false;
        *found = std::move(*stations);
        return true;
    };
    job->deliver = [this, raw, query, found, entries] {
        if (search_.get() == raw)
            search_.reset();
        emit stations_found(query, *found, *entries >= std::clamp(query.limit, 1, directory_api::k_max_page));
    };
    job->fail = [this, raw, query](const QString& reason) {
        if (search_.get() == raw)
            search_.reset();
        emit search_failed(query, reason);
    };
    search_ = job;
    run(job);
}

void DirectoryClient::cancel_search()
{
    drop(search_);
}

void DirectoryClient::drop(std::shared_ptr<Job>& job)
{
    if (!job)
        return;
    job->dropped = true;
    if (job->transfer != 0)
        transport_->cancel(job->transfer);
    job.reset();
}

void DirectoryClient::request_countries()
{
    if (countries_known_) {
        emit countries_ready();
        return;
    }
    if (!enabled() || countries_job_)
        return;
    auto job = std::make_shared<Job>();
    auto found = std::make_shared<std::vector<DirectoryCountry>>();
    job->address = [](const QString& server) { return directory_api::countries_address(server); };
    job->take = [found](const QByteArray& body) {
        std::optional<std::vector<DirectoryCountry>> countries = directory_api::parse_countries(body);
        if (!countries)
            return false;
        *found = std::move(*countries);
        return true;
    };
    job->deliver = [this, found] {
        countries_ = std::move(*found);
        countries_known_ = true;
        countries_job_.reset();
        emit countries_ready();
    };
    job->fail = [this](const QString& reason) {
        countries_job_.reset();
        emit countries_failed(reason);
    };
    countries_job_ = job;
    run(job);
}

void DirectoryClient::report_click(const QString& uuid)
{
    if (!enabled() || directory_api::click_address(base_, uuid).isEmpty())
        return;
    auto job = std::make_shared<Job>();
    job->address = [uuid](const QString& server) { return directory_api::click_address(server, uuid); };
    // Whatever a working mirror says, the click was counted.
    job->take = [](const QByteArray&) { return true; };
    job->deliver = [] {};
    job->fail = [uuid](const QString& reason) { qCInfo(log_network) << "click report for" << uuid << "failed:" << reason; };
    run(job);
}

void DirectoryClient::run(const std::shared_ptr<Job>& job)
{
    if (mirrors_known_) {
        attempt(job);
        return;
    }
    waiting_.push_back(job);
    if (servers_request_ == 0)
        resolve_mirrors();
}

void DirectoryClient::resolve_mirrors()
{
    if (!directory_api::names_round_robin(base_)) {
        mirrors_known_ = true;
        take_mirrors({base_});
        return;
    }
    HttpTransport::Request request;
    request.url = directory_api::servers_address(base_);
    request.user_agent = user_agent();
    request.timeout_ms = directory_api::k_timeout_ms;
    request.max_bytes = directory_api::k_max_answer_bytes;
    servers_request_ = transport_->get(request, [this](const HttpTransport::Answer& answer) {
        servers_request_ = 0;
        QStringList list;
        if (answer.answered && !answer.too_large && answer.status >= 200 && answer.status <= 299)
            list = directory_api::parse_servers(answer.body, base_);
        // A list asked for again at the next request, when this one brought none.
        mirrors_known_ = !list.isEmpty();
        if (!keep_order_) {
            // Users spread over the mirrors, as the directory asks its clients to.
            std::shuffle(list.begin(), list.end(), *QRandomGenerator::global());
        }
        // The round-robin name answers like any mirror: the last one to try.
        if (!list.contains(base_))
            list << base_;
        take_mirrors(list);
    });
}

void DirectoryClient::take_mirrors(const QStringList& mirrors)
{
    mirrors_ = mirrors;
    current_ = 0;
    std::vector<std::shared_ptr<Job>> jobs = std::move(waiting_);
    waiting_.clear();
    for (const std::shared_ptr<Job>& job : jobs) {
        if (!job->dropped)
            attempt(job);
    }
}

void DirectoryClient::attempt(const std::shared_ptr<Job>& job)
{
    const int n = static_cast<int>(mirrors_.size());
    if (job->first_mirror < 0)
        job->first_mirror = current_ % n;
    const int mirror = (job->first_mirror + job->tries) % n;
    HttpTransport::Request request;
    request.url = job->address(mirrors_[mirror]);
    request.user_agent = user_agent();
    request.timeout_ms = directory_api::k_timeout_ms;
    request.max_bytes = directory_api::k_max_answer_bytes;
    job->transfer = transport_->get(request, [this, job, mirror](const HttpTransport::Answer& answer) {
        on_answer(job, mirror, answer);
    });
}

void DirectoryClient::on_answer(const std::shared_ptr<Job>& job, int mirror, const HttpTransport::Answer& answer)
{
    job->transfer = 0;
    if (job->dropped)
        return;
    QString reason;
    const int weight = !answer.answered ? (answer.timed_out ? 1 : 0) : 2;
    if (!answer.answered)
        reason = text(answer.timed_out ? k_timed_out : k_no_connection);
    else if (answer.too_large)
        reason = text(k_too_large);
    else if (answer.status < 200 || answer.status > 299)
        reason = fill_pattern(text(k_http_error), {QString::number(answer.status)});
    else if (job->take(answer.body)) {
        current_ = mirror;
        job->deliver();
        return;
    } else
        reason = text(k_not_understood);

    qCInfo(log_network) << "station directory" << mirrors_.value(mirror) << "failed:" << reason;
    if (weight >= job->reason_weight) {
        job->reason = reason;
        job->reason_weight = weight;
    }
    const int n = static_cast<int>(mirrors_.size());
    // Later requests start past a mirror that failed.
    if (current_ == mirror)
        current_ = (mirror + 1) % n;
    // Every mirror has the same stations: an answer too large here is as large there.
    if (!answer.too_large && ++job->tries < n) {
        attempt(job);
        return;
    }
    job->fail(job->reason);
}
