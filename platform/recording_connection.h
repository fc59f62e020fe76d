#pragma once

#include "platform/curl_transfer.h"
#include "platform/record_file_writer.h"
#include "recording/recording_event_queue.h"
#include "recording/recording_source.h"
#include "recording/stream_splitter.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

// A recording's connection on a thread of its own: it reads the station over
// libcurl (or a segmented station through the remuxer), has the splitter cut the
// audio where the stream's titles change and the file writer write it, and
// reconnects with a growing wait when the station or the disk fails. Its events
// reach the UI thread through a queue that thread never makes it wait on.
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
    bool write(const std::vector<StreamSplitter::Action>& actions);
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

    RecordingEventQueue events_;

    CurlTransfer transfer_; // wake() from any thread; the rest on the worker

    // Worker thread only.
    bool hls_ = false;
    bool switch_to_hls_ = false;
    std::unique_ptr<StreamSplitter> splitter_;
    RecordFileWriter files_{request_, events_};
    long status_ = 0;
    QByteArray content_type_;
    std::int64_t metaint_ = 0;
    bool answer_checked_ = false;
    bool answer_refused_ = false;
    bool received_ = false;
    bool disk_failed_ = false;
    QString refusal_;
};
