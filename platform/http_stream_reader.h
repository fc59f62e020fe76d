#pragma once

#include "platform/audio_byte_source.h"
#include "platform/curl_transfer.h"

#include <QByteArray>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class IcyParser;

// One HTTP(S) stream on libcurl's multi API, on a thread of its own. It asks for
// ICY metadata, takes the metadata blocks out of the body and keeps the audio bytes
// in a buffer of several seconds that the decoder reads from. It accepts SHOUTcast's
// "ICY 200 OK" answer, follows at most 8 redirects between http and https only,
// verifies TLS certificates, and gives up after `timeout_ms` without a byte.
class HttpStreamReader final : public AudioByteSource {
public:
    struct Options {
        QByteArray user_agent;
        int timeout_ms = 10000;
        std::size_t buffer_bytes = std::size_t{1} << 20;
    };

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

    void stop() override;

    // Blocks until the final response's header block is in, or the transfer ended.
    // True when there is a response to look at.
    bool wait_for_response();
    Response response() const;

    int error() const override;
    std::size_t wait_buffered(std::size_t bytes) override;
    std::size_t buffered() const override;
    QByteArray peek(std::size_t bytes) const override;
    std::ptrdiff_t read(char* into, std::size_t size) override;
    // The ICY metadata blocks, each at the audio byte it followed.
    std::vector<MetaBlock> take_meta(std::int64_t position) override;

private:
    class Sink;

    void run();
    std::size_t on_header(const char* data, std::size_t size);
    std::size_t on_body(char* data, std::size_t size);
    void finish(int error);
    std::size_t free_space() const; // mutex_ held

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
    std::vector<char> ring_;
    std::size_t head_ = 0; // read position in ring_
    std::size_t filled_ = 0;
    std::deque<MetaBlock> meta_;

    // Curl thread only.
    Response pending_;          // the response whose header lines are coming in
    bool pending_has_location_ = false;
    bool body_started_ = false;
    std::unique_ptr<IcyParser> icy_;
    std::int64_t last_activity_ms_ = 0;
};

// The engine error code for a libcurl result.
int engine_error_from_curl(int curl_code);
