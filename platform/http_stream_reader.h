#pragma once

#include "platform/buffered_byte_source.h"
#include "platform/curl_transfer.h"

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
class HttpStreamReader final : public BufferedByteSource {
public:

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
    ~HttpStreamReader() override;
    HttpStreamReader(const HttpStreamReader&) = delete;
    HttpStreamReader& operator=(const HttpStreamReader&) = delete;

    void start();

    void stop() override;

    // Blocks until the final response's header block is in, or the transfer ended.
    // True when there is a response to look at.
    bool wait_for_response();
    Response response() const;


private:
    class Sink;

    void run();
    std::size_t on_header(const char* data, std::size_t size);
    std::size_t on_body(char* data, std::size_t size);
    void finish(int error);
    void room_made() override;
    std::optional<OggStart> ogg_start_locked(std::int64_t position) const override;

    static std::size_t header_callback(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t body_callback(char* data, std::size_t size, std::size_t count, void* self);

    const QByteArray url_;
    const Options options_;
    CurlTransfer curl_;
    std::thread thread_;
    std::atomic<bool> paused_{false};

    // Guarded by mutex_.
    Response response_;
    bool response_ready_ = false;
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
