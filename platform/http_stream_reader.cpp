/*
 * Receives a stream on a curl thread and lets another thread read its audio as a blocking byte
 * source. Bytes go from on_body through IcyParser, which splits off the metadata, into a ring
 * buffer that read empties; when the ring cannot take a whole callback, the transfer pauses until
 * read has made room. The ring's state, the metadata queue, the published response and the end of
 * the transfer are guarded by mutex_, and changed_ wakes the waiters on new data, a response, the
 * end or a stop. start has to come before the calls that wait.
 */
#include "platform/http_stream_reader.h"

#include "platform/icy_request.h"
#include "playback/engine_error_texts.h"
#include "playback/icy_parser.h"

#include <QList>

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

std::int64_t now_ms()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Resumes a paused transfer only once there is room for a good many reads.
constexpr std::size_t resume_space = 64 * 1024;

// Other 3xx codes, such as 304, are treated by on_header as final answers.
bool is_redirect(long code)
{
    return code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
}

} // namespace

int engine_error_from_curl(int curl_code)
{
    switch (static_cast<CURLcode>(curl_code)) {
    case CURLE_OK:
        return 0;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
        return engine_error::no_network;
    case CURLE_OPERATION_TIMEDOUT:
        return engine_error::timeout;
    default:
        // Bad certificates, refused redirects, malformed answers, unsupported schemes.
        return engine_error::file_open;
    }
}

// Made afresh for each on_body call and used while that holds mutex_, which is why neither method
// locks.
class HttpStreamReader::Sink final : public IcyParser::Sink {
public:
    explicit Sink(HttpStreamReader& reader)
        : reader_(reader)
    {
    }
    // mutex_ held by the caller.
    void audio(const char* data, std::size_t size) override
    {
        auto& ring = reader_.ring_;
        // The write position follows from head_ and filled_ and is not stored. In a ring of 131072
        // bytes with the tail at 131000, 200 bytes go as 72 up to the end and 128 from the start.
        // on_body has to check the space first, or unread audio would be overwritten.
        std::size_t tail = (reader_.head_ + reader_.filled_) % ring.size();
        while (size > 0) {
            const std::size_t n = std::min(size, ring.size() - tail);
            std::memcpy(ring.data() + tail, data, n);
            reader_.filled_ += n;
            data += n;
            size -= n;
            tail = (tail + n) % ring.size();
        }
    }
    void meta(const QByteArray& text, std::int64_t audio_position) override
    {
        reader_.meta_.push_back(MetaBlock{text, audio_position});
    }

private:
    HttpStreamReader& reader_;
};

HttpStreamReader::HttpStreamReader(const QByteArray& url, Options options)
    : url_(url)
    , options_(std::move(options))
{
    // At least 131072 bytes, so a paused transfer can resume while half the ring still holds
    // audio.
    ring_.resize(std::max<std::size_t>(options_.buffer_bytes, 2 * resume_space));
}

HttpStreamReader::~HttpStreamReader()
{
    stop();
    if (thread_.joinable())
        thread_.join();
}

void HttpStreamReader::start()
{
    if (!curl_.valid()) {
        // No thread is started, but ended_ and error_ are set, so the waiting calls return instead
        // of hanging.
        finish(engine_error::file_open);
        return;
    }
    CURL* e = curl_.easy();
    curl_.set_common_options(url_, options_.user_agent, static_cast<long>(options_.timeout_ms));
    icy_request::set_options(e, icy_request::Cache::may_answer);
    // A plain HTTP/0.9-style body is let in too: SHOUTcast's "ICY 401 …" error
    // lines arrive that way and are judged below.
    curl_easy_setopt(e, CURLOPT_HTTP09_ALLOWED, 1L);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &HttpStreamReader::header_callback);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &HttpStreamReader::body_callback);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
    curl_multi_add_handle(curl_.multi(), e);
    last_activity_ms_ = now_ms();
    thread_ = std::thread([this] { run(); });
}

void HttpStreamReader::stop()
{
    stop_ = true;
    curl_.wake();
    // Taking the mutex after setting stop_ closes the gap in which a waiter has tested the flag
    // but is not yet asleep.
    std::lock_guard lock(mutex_);
    changed_.notify_all();
}

void HttpStreamReader::run()
{
    const int result = curl_.perform(
        stop_,
        [this] {
            if (!paused_)
                return;
            // The lock must be released before curl_easy_pause, because that can call on_body at
            // once, which takes mutex_ itself.
            bool room;
            {
                std::lock_guard lock(mutex_);
                room = free_space() >= resume_space;
            }
            if (room) {
                // Cleared before resuming, since on_body may set it again during the call. The
                // clock restarts too, or the time spent paused would count as silence.
                paused_ = false;
                last_activity_ms_ = now_ms();
                // Hands the held-back data to body_callback right here.
                curl_easy_pause(curl_.easy(), CURLPAUSE_CONT);
            }
        },
        // A paused transfer is waiting for the decoder, not for the server.
        [this] { return !paused_ && now_ms() - last_activity_ms_ > options_.timeout_ms; });
    // on_body aborts a stopped transfer, which curl reports as a failure; to the reader a stop is
    // no error.
    if (stop_)
        finish(0);
    else
        finish(engine_error_from_curl(result));
}

void HttpStreamReader::finish(int error)
{
    std::lock_guard lock(mutex_);
    // A transfer can end before a final header block was published, as when the redirect limit is
    // hit; the last response seen is then given out.
    if (!response_ready_ && !pending_.status_line.isEmpty()) {
        response_ = pending_;
        response_ready_ = true;
    }
    ended_ = true;
    if (error_ == 0)
        error_ = error;
    changed_.notify_all();
}

std::size_t HttpStreamReader::header_callback(char* data, std::size_t size, std::size_t count, void* self)
{
    return static_cast<HttpStreamReader*>(self)->on_header(data, size * count);
}

std::size_t HttpStreamReader::body_callback(char* data, std::size_t size, std::size_t count, void* self)
{
    return static_cast<HttpStreamReader*>(self)->on_body(data, size * count);
}

// Curl thread.
std::size_t HttpStreamReader::on_header(const char* data, std::size_t size)
{
    last_activity_ms_ = now_ms();
    const QByteArray line = QByteArray(data, static_cast<qsizetype>(size)).trimmed();
    if (line.startsWith("HTTP/") || line.startsWith("ICY ")) {
        // Each response of a redirect chain starts anew.
        pending_ = Response{};
        pending_has_location_ = false;
        pending_.status_line = line;
        const QList<QByteArray> parts = line.split(' ');
        // "HTTP/1.1 302 Found" gives 302; a status line without a number gives 0.
        pending_.code = parts.size() > 1 ? parts[1].toLong() : 0;
        return size;
    }
    if (line.isEmpty()) {
        // The end of a header block: the final one unless curl follows a redirect
        // (or this was an interim 1xx answer).
        if (pending_.code >= 100 && pending_.code < 200)
            return size;
        if (is_redirect(pending_.code) && pending_has_location_)
            return size;
        char* effective = nullptr;
        curl_easy_getinfo(curl_.easy(), CURLINFO_EFFECTIVE_URL, &effective);
        pending_.url = effective ? QByteArray(effective) : url_;
        // pending_ is filled on the curl thread without a lock; other threads see only the copy in
        // response_.
        std::lock_guard lock(mutex_);
        response_ = pending_;
        response_ready_ = true;
        changed_.notify_all();
        return size;
    }
    const qsizetype colon = line.indexOf(':');
    if (colon > 0) {
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-type")
            pending_.content_type = value;
        else if (name == "location")
            pending_has_location_ = true;
        else if (name == "icy-metaint")
            pending_.metaint = icy_request::metaint_from_header(value);
        else if (name == "content-length") {
            bool number = false;
            const qint64 length = value.toLongLong(&number);
            if (number && length >= 0)
                pending_.content_length = length;
        }
    }
    return size;
}

// Curl thread.
std::size_t HttpStreamReader::on_body(char* data, std::size_t size)
{
    if (stop_)
        return 0; // aborts the transfer
    last_activity_ms_ = now_ms();
    if (!body_started_) {
        body_started_ = true;
        std::lock_guard lock(mutex_);
        if (!response_ready_) {
            // No header block at all: an HTTP/0.9-style answer. SHOUTcast's error
            // lines ("ICY 401 Service Unavailable") come this way.
            const QByteArray head(data, static_cast<qsizetype>(std::min<std::size_t>(size, 256)));
            pending_ = Response{};
            pending_.url = url_;
            if (head.startsWith("ICY ")) {
                const qsizetype eol = head.indexOf('\n');
                pending_.status_line = (eol < 0 ? head : head.left(eol)).trimmed();
                const QList<QByteArray> parts = pending_.status_line.split(' ');
                pending_.code = parts.size() > 1 ? parts[1].toLong() : 0;
            }
            response_ = pending_;
            response_ready_ = true;
            changed_.notify_all();
        }
        // Built once per transfer, after response_ is settled, because the parser needs the
        // metadata interval from the headers.
        icy_ = std::make_unique<IcyParser>(response_.metaint);
    }
    std::lock_guard lock(mutex_);
    // All or nothing: curl hands the same bytes again after a pause, so the metadata
    // parser must not have seen them.
    if (free_space() < size) {
        paused_ = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    Sink sink(*this);
    icy_->feed(data, size, sink);
    changed_.notify_all();
    return size;
}

// The caller must hold mutex_, as both the curl thread and the reading thread change filled_.
std::size_t HttpStreamReader::free_space() const
{
    return ring_.size() - filled_;
}

bool HttpStreamReader::wait_for_response()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return response_ready_ || ended_ || stop_; });
    // False means the transfer ended or was stopped with no answer at all; true says nothing about
    // the status code, which response() holds.
    return response_ready_;
}

HttpStreamReader::Response HttpStreamReader::response() const
{
    std::lock_guard lock(mutex_);
    return response_;
}

int HttpStreamReader::error() const
{
    std::lock_guard lock(mutex_);
    return error_;
}

std::size_t HttpStreamReader::wait_buffered(std::size_t bytes)
{
    bytes = std::min(bytes, ring_.size());
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return filled_ >= bytes || ended_ || stop_; });
    return filled_;
}

std::size_t HttpStreamReader::buffered() const
{
    std::lock_guard lock(mutex_);
    return filled_;
}

QByteArray HttpStreamReader::peek(std::size_t bytes) const
{
    // Copies without moving head_, so a later read returns the same bytes. With head_ at 131070 in
    // a ring of 131072, byte 3 comes from index 1.
    std::lock_guard lock(mutex_);
    const std::size_t n = std::min(bytes, filled_);
    QByteArray out(static_cast<qsizetype>(n), '\0');
    for (std::size_t i = 0; i < n; ++i)
        out[static_cast<qsizetype>(i)] = ring_[(head_ + i) % ring_.size()];
    return out;
}

std::ptrdiff_t HttpStreamReader::read(char* into, std::size_t size)
{
    std::size_t n = 0;
    {
        std::unique_lock lock(mutex_);
        // Audio left in the ring is still served after the transfer ends; once it is used up the
        // result is 0. A stop gives -1 even with bytes buffered.
        changed_.wait(lock, [this] { return filled_ > 0 || ended_ || stop_; });
        if (stop_)
            return -1;
        n = std::min(size, filled_);
        // Splits the copy where the ring wraps: with head_ at 131000 of 131072 and n at 200, 72
        // bytes come from the end and 128 from the start.
        const std::size_t first = std::min(n, ring_.size() - head_);
        std::memcpy(into, ring_.data() + head_, first);
        std::memcpy(into + first, ring_.data(), n - first);
        head_ = (head_ + n) % ring_.size();
        filled_ -= n;
    }
    // Without this the curl thread might notice the new room only when its poll times out, up to
    // 250 ms later.
    if (paused_)
        curl_.wake();
    return static_cast<std::ptrdiff_t>(n);
}

std::vector<HttpStreamReader::MetaBlock> HttpStreamReader::take_meta(std::int64_t position)
{
    std::vector<MetaBlock> out;
    std::lock_guard lock(mutex_);
    // Blocks are queued in order of arrival, so the search ends at the first one beyond position.
    // With blocks at 16000 and 32000, position 20000 takes the first and leaves the second for a
    // later call.
    while (!meta_.empty() && meta_.front().position <= position) {
        out.push_back(std::move(meta_.front()));
        meta_.pop_front();
    }
    return out;
}
