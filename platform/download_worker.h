#pragma once

#include "platform/curl_transfer.h"

#include <QByteArray>
#include <QObject>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <thread>

// One HTTP(S) GET on a thread of its own, over libcurl's multi API so that stop()
// takes effect at once. The result is handed to the UI thread through a context
// object (dropped when that object is gone). Used for playlists, and built so the
// recorder (blocks streamed to a file, a stop flag), the update check and the
// counter picture fit the same shape.
class DownloadWorker {
public:
    struct Request {
        QByteArray url;
        QByteArray user_agent;
        int timeout_ms = 10000;       // the whole download; 0 = no limit (a recording)
        int stall_timeout_ms = 10000; // no byte for this long ends it
        std::int64_t max_bytes = std::int64_t{1} << 20; // the body is cut here; < 0 = no cap
        // 0: the body is collected and handed over with the result. Otherwise it is
        // passed to the block sink in pieces of at most this many bytes, on the worker.
        std::size_t block_bytes = 0;
    };

    struct Result {
        bool answered = false; // a response came, whatever its status
        long status = 0;       // HTTP status code
        QByteArray body;       // when collected
        std::int64_t total = 0;
        int error = 0;         // engine error code; 0 when the body ended cleanly
        bool truncated = false; // stopped at max_bytes
        bool stopped = false;   // ended by stop()
    };

    // Worker thread. Return false to end the download (as stop() would).
    using BlockSink = std::function<bool(const char* data, std::size_t size)>;
    // UI thread (the context's), once per download.
    using Finished = std::function<void(const Result& result)>;

    // `context` must outlive the worker; a result posted to it after it is gone is
    // dropped by Qt.
    DownloadWorker(Request request, QObject* context, Finished finished, BlockSink sink = {});
    // Stops the download and waits for its thread, which ends at once when stopped.
    ~DownloadWorker();
    DownloadWorker(const DownloadWorker&) = delete;
    DownloadWorker& operator=(const DownloadWorker&) = delete;

    void start();
    // Any thread. The result still arrives, marked stopped.
    void stop();

    // Worker thread (from a block sink): runs `work` on the context's thread and
    // waits until it has run, as a recording reports each block. False, without
    // waiting further, once stop() was called: an owner that stops and then
    // destroys the worker never waits on a worker that waits on it.
    bool hand_over(std::function<void()> work);
    bool finished() const { return finished_.load(); }

private:
    void run();
    std::size_t on_body(const char* data, std::size_t size);
    static std::size_t body_callback(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t header_callback(char* data, std::size_t size, std::size_t count, void* self);

    const Request request_;
    QObject* const context_; // outlives this worker (its owner's promise)
    Finished on_finished_;
    BlockSink sink_;
    CurlTransfer curl_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> finished_{false};
    std::thread thread_;
    // Shared with the calls hand_over posts, which may outlive this worker.
    struct HandOver {
        std::mutex mutex;
        std::condition_variable changed;
    };
    const std::shared_ptr<HandOver> handover_ = std::make_shared<HandOver>();

    // Worker thread only.
    Result result_;
    std::int64_t last_activity_ms_ = 0;
};
