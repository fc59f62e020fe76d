#pragma once

#include "platform/curl_transfer.h"
#include "recording/recording_source.h"
#include "recording/stream_splitter.h"

#include <QFile>
#include <QPointer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

// A recording's connection on a thread of its own: it reads the station over
// libcurl, cuts the audio into files where the stream's titles change, writes them,
// and reconnects with a growing wait when the station or the disk fails. Events go
// to the UI thread through a queue it never waits on: a busy UI never stalls the
// connection (byte counts are merged to the latest).
class RecordingConnection : public RecordingSource {
public:
    // The longest wait between two tries, and the first.
    static constexpr int k_first_wait_ms = 500;
    static constexpr int k_max_wait_ms = 30000;
    // No byte for this long counts as a drop.
    static constexpr int k_stall_ms = 10000;
    static constexpr std::size_t k_block_bytes = 1025;

    RecordingConnection(RecordingRequest request, QObject* context,
                        std::function<void(const RecordingEvent&)> deliver);
    ~RecordingConnection() override;

    void start() override;
    void stop() override;
    void cut_at_next_frame(const std::optional<QString>& title) override;
    bool finished() const override { return finished_.load(); }

    static RecordingSourceFactory factory();

private:
    enum class Outcome { stopped, dropped, refused, disk_failed };

    void run();
    Outcome connect_once();
    Outcome remux_once();
    bool on_body(const char* data, std::size_t size);
    bool on_audio(const char* data, std::size_t size);
    bool accept_answer();
    bool write(const StreamSplitter::Action& action);
    bool open_file(const QString& base);
    void close_file();
    void post(RecordingEvent event);
    bool wait(int ms);

    static std::size_t body_callback(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t header_callback(char* data, std::size_t size, std::size_t count, void* self);

    const RecordingRequest request_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> finished_{false};
    std::thread thread_;
    std::mutex wait_mutex_; // guards nothing but the wait below
    std::condition_variable wake_;

    // A cut asked for by the UI thread, taken by the worker; guarded by cut_mutex_.
    std::mutex cut_mutex_;
    bool cut_pending_ = false;
    std::optional<QString> cut_title_;

    // The events not yet handed to the UI thread; shared with the calls that drain it.
    struct Queue {
        std::mutex mutex;
        std::deque<RecordingEvent> events;
        bool posted = false;
    };
    const std::shared_ptr<Queue> queue_ = std::make_shared<Queue>();
    QPointer<QObject> context_;
    std::function<void(const RecordingEvent&)> deliver_;

    CurlTransfer transfer_; // wake() from any thread; the rest on the worker

    // Worker thread only.
    bool hls_ = false;
    bool switch_to_hls_ = false;
    std::unique_ptr<StreamSplitter> splitter_;
    QString extension_;
    long status_ = 0;
    QByteArray content_type_;
    std::int64_t metaint_ = 0;
    bool answer_checked_ = false;
    bool answer_refused_ = false;
    bool received_ = false;
    bool disk_failed_ = false;
    QString refusal_;
    QString disk_failure_;
    QFile file_;
    QString path_;
    std::optional<QString> file_title_;
    std::int64_t file_bytes_ = 0;
    std::chrono::steady_clock::time_point next_presence_check_;
};
