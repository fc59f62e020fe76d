#pragma once

#include "platform/curl_transfer.h"
#include "playback/stream_buffer.h"

#include <QByteArray>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class IcyParser;
class OggPages;

// One HTTP(S) stream on libcurl's multi API, on a thread of its own. It asks for
// ICY metadata, takes the metadata blocks out of the body and keeps the audio bytes
// that the decoder reads from. It accepts SHOUTcast's "ICY 200 OK" answer, follows
// at most 8 redirects between http and https only, verifies TLS certificates, and
// gives up after `timeout_ms` without a byte.
//
// With a past, a live stream's bytes are kept after they were read, up to its
// limits, and the decoder's read position may move back into them (pause, going
// back) or forward to the live edge; the station is read on meanwhile, never held
// back. A file (an answer with a length), or a stream without a past, is held back
// once `buffer_bytes` wait unread, as a player of files must.
class HttpStreamReader {
public:
    struct Options {
        QByteArray user_agent;
        int timeout_ms = 10000;
        std::size_t buffer_bytes = std::size_t{1} << 20;
        // The past kept behind the read position: at most this many bytes, and
        // nothing that arrived longer ago than `past_ms`. 0: none.
        std::size_t past_bytes = 0;
        std::int64_t past_ms = 0;
    };

    using PastSpan = StreamBuffer::Span;

    struct Response {
        QByteArray status_line; // e.g. "HTTP/1.0 200 OK" or "ICY 200 OK"
        long code = 0;
        QByteArray content_type;
        QByteArray url; // after redirects
        std::int64_t metaint = 0;
        std::int64_t content_length = -1; // -1: not given, as for a live stream
    };

    HttpStreamReader(const QByteArray& url, Options options);
    // Stops the transfer and waits for its thread (which ends at once when stopped).
    ~HttpStreamReader();
    HttpStreamReader(const HttpStreamReader&) = delete;
    HttpStreamReader& operator=(const HttpStreamReader&) = delete;

    void start();

    // Any thread: ends the transfer and wakes every waiting call.
    void stop();

    // Blocks until the final response's header block is in, or the transfer ended.
    // True when there is a response to look at.
    bool wait_for_response();
    Response response() const;

    // The engine error code of a failed transfer; 0 while it runs or after a clean end.
    int error() const;

    // Blocks until `bytes` are buffered, the body ended or the reader stopped;
    // returns how many are buffered.
    std::size_t wait_buffered(std::size_t bytes);
    // Bytes buffered and not read yet.
    std::size_t buffered() const;
    // The first buffered bytes, left in the buffer.
    QByteArray peek(std::size_t bytes) const;

    // Blocks until there is something to read. Returns the count read, 0 at the end
    // of the body, -1 when stopped.
    std::ptrdiff_t read(char* into, std::size_t size);

    // The metadata block in force at `position` (in audio bytes): the latest one at
    // or before it; nullopt before the first.
    std::optional<QByteArray> meta_at(std::int64_t position) const;

    bool has_past() const { return options_.past_bytes > 0; }
    PastSpan past_span() const;
    // Bytes of the past from `from`, as many as are kept up to `size`.
    QByteArray past_bytes(std::int64_t from, std::size_t size) const;
    // Where the title heard at `position` began, when that is kept.
    std::optional<std::int64_t> title_start(std::int64_t position) const;
    // Moves the read position into the past (clamped to what is kept); the next
    // reads give `prefix` first. Returns the position taken.
    std::int64_t seek(std::int64_t position, const QByteArray& prefix = {});
    // An Ogg stream's logical stream in force at `position`: where it began and its
    // header pages, which a decoder started inside it needs first. nullopt when not
    // Ogg, or its headers are not kept.
    struct OggStart {
        std::int64_t start = 0;
        QByteArray headers;
    };
    std::optional<OggStart> ogg_start(std::int64_t position) const;
    // Whether the read position was moved on since the last call because the past
    // let go of bytes not read yet (a pause longer than the past).
    bool take_fell_behind();

private:
    class Sink;

    void run();
    std::size_t on_header(const char* data, std::size_t size);
    std::size_t on_body(char* data, std::size_t size);
    void finish(int error);

    static std::size_t header_callback(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t body_callback(char* data, std::size_t size, std::size_t count, void* self);

    const QByteArray url_;
    const Options options_;
    CurlTransfer curl_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> paused_{false};

    mutable std::mutex mutex_; // guards everything below up to the curl-thread part
    std::condition_variable changed_;
    Response response_;
    bool response_ready_ = false;
    bool ended_ = false;
    int error_ = 0;
    StreamBuffer buffer_;
    bool named_ = false;    // a block has named a title: later changes begin there
    std::unique_ptr<OggPages> ogg_; // an Ogg stream's pages, followed while they come

    // Curl thread only.
    Response pending_;          // the response whose header lines are coming in
    bool pending_has_location_ = false;
    bool body_started_ = false;
    std::int64_t body_started_ms_ = 0;
    std::unique_ptr<IcyParser> icy_;
    std::int64_t last_activity_ms_ = 0;
};

// The engine error code for a libcurl result.
int engine_error_from_curl(int curl_code);
