#pragma once

#include "platform/curl_transfer.h"
#include "platform/hls_follower.h"
#include "playback/hls_segment.h"
#include "platform/record_file_writer.h"
#include "recording/recording_event_queue.h"
#include "recording/recording_source.h"
#include "recording/stream_splitter.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

// The waits between a recording's tries: the first, and the longest it grows to
// while tries keep failing. A connection that stayed up for `worked_ms` and got
// audio onto the disk worked: the next wait is the first again.
struct RecordingWaits {
    int first_ms = 500;
    int last_ms = 30000;
    int worked_ms = 30000;
};

// A recording's connection on a thread of its own: it reads the station over
// libcurl (a segmented station segment by segment, its timed titles with it, or
// through FFmpeg's remuxer when we cannot read its segments), has the splitter cut the
// audio where the stream's titles change and the file writer write it, and
// reconnects with a growing wait when the station or the disk fails. Its events
// reach the UI thread through a queue that thread never makes it wait on.
class RecordingConnection : public RecordingSource {
public:
    using Waits = RecordingWaits;
    // No byte for this long counts as a drop.
    static constexpr int k_stall_ms = 10000;

    RecordingConnection(RecordingRequest request, QObject* context,
                        std::function<void(const RecordingEvent&)> deliver, Waits waits = {});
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
    Outcome segments_once();
    Outcome remux_once();
    bool on_body(const char* data, std::size_t size);
    bool on_audio(QByteArrayView data, const std::vector<StreamSplitter::TitleAt>& titles = {});
    bool accept_answer();
    bool write(const std::vector<StreamSplitter::Action>& actions);
    void write_kept(const QString& extension);
    bool wait(int ms);

    static std::size_t body_callback(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t header_callback(char* data, std::size_t size, std::size_t count, void* self);

    const RecordingRequest request_;
    const Waits waits_;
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

    // The segmented station's follower: made once, so that a reconnection goes on
    // from the next segment owed while the server still lists it.
    std::mutex follower_mutex_; // guards follower_ being made while stop() wakes it
    std::unique_ptr<HlsFollower> follower_;

    // Worker thread only.
    bool hls_ = false;
    bool switch_to_hls_ = false;
    // Segments FFmpeg reads for us (encrypted ones, codecs we do not unpack).
    bool remux_ = false;
    hls::SegmentUnpacker unpacker_;
    std::unique_ptr<StreamSplitter> splitter_;
    // The song heard so far, written before the connection's own audio (once).
    std::optional<KeptStart> kept_ = request_.kept;
    RecordFileWriter files_{request_, events_};
    long status_ = 0;
    QByteArray content_type_;
    std::int64_t metaint_ = 0;
    bool answer_checked_ = false;
    bool answer_refused_ = false;
    bool disk_failed_ = false;
    QString refusal_;
};
