#include "platform/http_stream_reader.h"

#include "platform/curl_library.h"
#include "platform/codepage.h"
#include "platform/icy_request.h"
#include "playback/engine_errors.h"
#include "playback/icy_parser.h"
#include "playback/ogg_pages.h"
#include "playback/stream_title.h"

#include <QList>

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

namespace {

const curl_library::Api& cu = curl_library::api();

// Resumes a paused transfer only once there is room for a good many reads.
constexpr std::size_t k_resume_space = 64 * 1024;
// What a station sends at once to a new listener arrives within this time.
constexpr std::int64_t k_burst_ms = 1500;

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
        return engine_error::k_no_network;
    case CURLE_OPERATION_TIMEDOUT:
        return engine_error::k_timeout;
    default:
        // Bad certificates, refused redirects, malformed answers, unsupported schemes.
        return engine_error::k_file_open;
    }
}

class HttpStreamReader::Sink final : public IcyParser::Sink {
public:
    explicit Sink(HttpStreamReader& reader)
        : reader_(reader)
    {
    }
    // mutex_ held by the caller.
    void audio(const char* data, std::size_t size) override
    {
        // An Ogg stream can only be started again where its headers are known: its
        // pages are followed from its first byte.
        StreamBuffer& buffer = reader_.buffer_;
        if (buffer.past().end() == 0 && buffer.has_past() && size >= 4 && std::memcmp(data, "OggS", 4) == 0)
            reader_.ogg_ = std::make_unique<OggPages>();
        if (reader_.ogg_) {
            for (const OggPages::Stream& stream : reader_.ogg_->feed(data, size)) {
                // A chained station names each song in its own stream's comments.
                if (stream.title)
                    buffer.past().add_title_at(stream.start, meta_from_comments({}, *stream.title).toUtf8(),
                                               stream.start > 0);
            }
        }
        buffer.append(data, size, now_ms());
        if (reader_.ogg_)
            reader_.ogg_->drop_before(buffer.past().begin());
    }
    void meta(const QByteArray& text, std::int64_t) override
    {
        // A new listener is told what plays already with the burst the server sends
        // first (Icecast starts with an empty title, the real one a block or two
        // later): that title began before the connection. A title announced once the
        // stream runs at its own pace, or any change after a first title, begins
        // where it is announced.
        const std::optional<QString> title = title_from_meta(decode_title_bytes(text));
        const bool burst = now_ms() - reader_.body_started_ms_ < k_burst_ms;
        reader_.buffer_.past().add_title(text, reader_.named_ || !burst);
        if (title && !title->isEmpty())
            reader_.named_ = true;
    }

private:
    HttpStreamReader& reader_;
};

HttpStreamReader::HttpStreamReader(const QByteArray& url, Options options)
    : BufferedByteSource({std::max<std::size_t>(options.buffer_bytes, 2 * k_resume_space), options.past_bytes, options.past_ms})
    , url_(url)
    , options_(std::move(options))
{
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
        finish(engine_error::k_file_open);
        return;
    }
    CURL* e = curl_.easy();
    curl_.set_common_options(url_, options_.user_agent, static_cast<long>(options_.timeout_ms));
    icy_request::set_options(e, icy_request::Cache::may_answer);
    // A plain HTTP/0.9-style body is let in too: SHOUTcast's "ICY 401 …" error
    // lines arrive that way and are judged below.
    cu.easy_setopt(e, CURLOPT_HTTP09_ALLOWED, 1L);
    cu.easy_setopt(e, CURLOPT_HEADERFUNCTION, &HttpStreamReader::header_callback);
    cu.easy_setopt(e, CURLOPT_HEADERDATA, this);
    cu.easy_setopt(e, CURLOPT_WRITEFUNCTION, &HttpStreamReader::body_callback);
    cu.easy_setopt(e, CURLOPT_WRITEDATA, this);
    cu.multi_add_handle(curl_.multi(), e);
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
            bool room;
            {
                std::lock_guard lock(mutex_);
                room = buffer_.takes(k_resume_space);
            }
            if (room) {
                paused_ = false;
                last_activity_ms_ = now_ms();
                // Hands the held-back data to body_callback right here.
                cu.easy_pause(curl_.easy(), CURLPAUSE_CONT);
            }
        },
        // A paused transfer is waiting for the decoder, not for the server.
        [this] { return !paused_ && now_ms() - last_activity_ms_ > options_.timeout_ms; });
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
        cu.easy_getinfo(curl_.easy(), CURLINFO_EFFECTIVE_URL, &effective);
        pending_.url = effective ? QByteArray(effective) : url_;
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
        body_started_ms_ = now_ms();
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
        icy_ = std::make_unique<IcyParser>(response_.metaint);
        // A file of known length is read as fast as it is played; a station as it
        // comes.
        buffer_.set_live(response_.content_length < 0);
    }
    std::lock_guard lock(mutex_);
    // All or nothing: curl hands the same bytes again after a pause, so the metadata
    // parser must not have seen them.
    if (!buffer_.takes(size)) {
        paused_ = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    Sink sink(*this);
    icy_->feed(data, size, sink);
    changed_.notify_all();
    return size;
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

void HttpStreamReader::room_made()
{
    if (paused_)
        curl_.wake();
}

std::optional<AudioByteSource::OggStart> HttpStreamReader::ogg_start_locked(std::int64_t position) const
{
    if (!ogg_)
        return std::nullopt;
    const OggPages::Stream* stream = ogg_->stream_at(position);
    if (!stream || !stream->complete || stream->headers.isEmpty())
        return std::nullopt;
    return OggStart{stream->start, stream->headers};
}
