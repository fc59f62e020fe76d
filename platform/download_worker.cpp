/*
 * Downloads one URL on a thread of its own and posts the result to the context object's thread.
 * start() launches run(), which builds the transfer, hands libcurl the two static callbacks with
 * `this` as their data, and blocks until the transfer ends. The callbacks fill result_ and refresh
 * last_activity_ms_, which need no lock because only the worker thread touches them.
 */
#include "platform/download_worker.h"

#include "core/log.h"
#include "platform/curl_library.h"
#include "platform/http_stream_reader.h"
#include "playback/engine_errors.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>

namespace {

const curl_library::Api& cu = curl_library::api();

std::int64_t now_ms()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

DownloadWorker::DownloadWorker(Request request, QObject* context, Finished finished)
    : request_(std::move(request)), context_(context), on_finished_(std::move(finished))
{
}

DownloadWorker::~DownloadWorker()
{
    stop();
    if (thread_.joinable())
        thread_.join();
}

void DownloadWorker::start()
{
    thread_ = std::thread([this] { run(); });
}

void DownloadWorker::stop()
{
    stop_ = true;
    // Before the transfer is made there is nothing to wake: it sees stop_ first.
    std::lock_guard lock(curl_mutex_);
    if (curl_)
        curl_->wake();
}

std::size_t DownloadWorker::header_callback(char* data, std::size_t size, std::size_t count, void* self)
{
    auto* w = static_cast<DownloadWorker*>(self);
    w->last_activity_ms_ = now_ms();
    const QByteArray line = QByteArray(data, static_cast<qsizetype>(size * count));
    // The status line alone counts as an answer, so a reply without a body is still marked
    // answered. Shoutcast servers begin theirs with "ICY" instead of "HTTP/".
    if (line.startsWith("HTTP/") || line.startsWith("ICY "))
        w->result_.answered = true;
    return size * count;
}

std::size_t DownloadWorker::body_callback(char* data, std::size_t size, std::size_t count, void* self)
{
    return static_cast<DownloadWorker*>(self)->on_body(data, size * count);
}

// Worker thread.
std::size_t DownloadWorker::on_body(const char* data, std::size_t size)
{
    if (stop_)
        return 0;
    last_activity_ms_ = now_ms();
    result_.answered = true;
    // With max_bytes 10 and 8 bytes held, a chunk of 5 gives take = 2, which marks the body
    // truncated. A body of exactly 10 bytes is not truncated, since no further chunk arrives.
    const std::size_t take = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(size), request_.max_bytes - result_.total));
    result_.body.append(data, static_cast<qsizetype>(take));
    result_.total += static_cast<std::int64_t>(take);
    if (take < size) {
        result_.truncated = true;
        return 0; // ends the transfer
    }
    return size;
}

void DownloadWorker::run()
{
    {
        // Built outside the lock, so stop() never waits for libcurl to open; only the move of the
        // pointer is guarded.
        auto made = std::make_unique<CurlTransfer>();
        std::lock_guard lock(curl_mutex_);
        curl_ = std::move(made);
    }
    CURL* e = curl_->easy();
    CURLM* m = curl_->multi();
    int result = CURLE_FAILED_INIT;
    if (curl_->valid()) {
        curl_->set_common_options(request_.url, request_.user_agent, static_cast<long>(request_.stall_timeout_ms));
        if (request_.timeout_ms > 0)
            cu.easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(request_.timeout_ms));
        cu.easy_setopt(e, CURLOPT_HEADERFUNCTION, &DownloadWorker::header_callback);
        cu.easy_setopt(e, CURLOPT_HEADERDATA, this);
        cu.easy_setopt(e, CURLOPT_WRITEFUNCTION, &DownloadWorker::body_callback);
        cu.easy_setopt(e, CURLOPT_WRITEDATA, this);
        cu.multi_add_handle(m, e);
        last_activity_ms_ = now_ms();
        result = curl_->perform(stop_, {}, [this] {
            return request_.stall_timeout_ms > 0 && now_ms() - last_activity_ms_ > request_.stall_timeout_ms;
        });
        long status = 0;
        cu.easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
        result_.status = status;
        if (status >= 400)
            qCInfo(log_network) << request_.url << "answered with HTTP status" << status;
    }
    // Truncation wins over a stop. Both abort the transfer on purpose, so curl's own result is
    // ignored then and the error stays 0.
    result_.stopped = stop_ && !result_.truncated;
    if (result_.truncated || result_.stopped)
        result_.error = 0;
    else
        result_.error = engine_error_from_curl(result);
    finished_ = true;
    if (context_ && on_finished_) {
        // The queued call carries its own copy of the callback and the moved result, so it needs
        // nothing of this worker when it runs.
        QMetaObject::invokeMethod(
            context_, [finished = on_finished_, result = std::move(result_)] { finished(result); },
            Qt::QueuedConnection);
    }
}
