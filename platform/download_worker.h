#pragma once

#include "platform/curl_transfer.h"

#include <QByteArray>
#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// One HTTP(S) GET on a thread of its own, over libcurl's multi API so that stop()
// takes effect at once. The whole body is collected and handed to the UI thread
// through a context object (dropped when that object is gone): playlists, the
// version file, the directory's answers, the counter picture.
class DownloadWorker {
public:
    struct Request {
        QByteArray url;
        QByteArray user_agent;
        int timeout_ms = 10000;       // the whole download; 0 = no limit
        int stall_timeout_ms = 10000; // no byte for this long ends it
        std::int64_t max_bytes = std::int64_t{1} << 20; // the body is cut here
    };

    struct Result {
        bool answered = false; // a response came, whatever its status
        long status = 0;       // HTTP status code
        QByteArray body;
        std::int64_t total = 0;
        int error = 0;         // engine error code; 0 when the body ended cleanly
        bool truncated = false; // stopped at max_bytes
        bool stopped = false;   // ended by stop()
    };

    // UI thread (the context's), once per download.
    using Finished = std::function<void(const Result& result)>;

    // `context` must outlive the worker; a result posted to it after it is gone is
    // dropped by Qt.
    DownloadWorker(Request request, QObject* context, Finished finished);
    // Stops the download and waits for its thread, which ends at once when stopped.
    ~DownloadWorker();
    DownloadWorker(const DownloadWorker&) = delete;
    DownloadWorker& operator=(const DownloadWorker&) = delete;

    void start();
    // Any thread. The result still arrives, marked stopped.
    void stop();

    bool finished() const { return finished_.load(); }

private:
    void run();
    std::size_t on_body(const char* data, std::size_t size);
    static std::size_t body_callback(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t header_callback(char* data, std::size_t size, std::size_t count, void* self);

    const Request request_;
    QObject* const context_; // outlives this worker (its owner's promise)
    Finished on_finished_;
    // Made by the worker's thread: the first transfer of a run opens libcurl, which
    // must not hold up the thread that asked for the download.
    std::unique_ptr<CurlTransfer> curl_;
    std::mutex curl_mutex_; // guards curl_ between its making and stop()'s wake
    std::atomic<bool> stop_{false};
    std::atomic<bool> finished_{false};
    std::thread thread_;
    // Worker thread only.
    Result result_;
    std::int64_t last_activity_ms_ = 0;
};
