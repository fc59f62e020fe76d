#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

class AudioByteSource;
class AudioOutput;
class HlsStreamReader;
class HttpStreamReader;
class StreamDecoder;

// One network stream from its URL to the output: connection (following playlist
// bodies), demuxing and decoding. The band filters, the volume and the spectrum tap
// belong to the output, where the audio is heard.
// open() runs on the connection worker; afterwards a decoder thread of its own feeds
// the output while the stream plays.
class PlaybackStream {
public:
    struct Events {
        // Connection worker: the status line of the server's answer.
        std::function<void(const QString& status_line)> status;
        // Decoder thread: playback reached a metadata block with a new text.
        std::function<void()> meta_changed;
        // Decoder thread: the stream stopped giving audio (the connection dropped or
        // stalled, or the server ended it) and all it gave was played. The engine
        // error code says why; `whole_file` when it was a file of announced length,
        // received to its last byte. Not raised once stopped or cancelled.
        std::function<void(int code, bool whole_file)> ended;
        // Connection worker, before the first decoding: blocks until the output was
        // tried; false when there is none, or the wait was given up.
        std::function<bool()> wait_output;
    };

    static constexpr int timeout_ms = 10000;
    // What a playlist body may weigh, and how many may lead to one another.
    static constexpr std::size_t playlist_limit = std::size_t{1} << 20;
    static constexpr int playlist_depth = 5;
    // Links tried for one open, mirrors and playlist entries together: each dead one
    // may cost a whole timeout.
    static constexpr int max_attempts = 8;
    // Audio decoded before the output starts, and kept queued ahead of it. After the
    // output ran dry (the server sends in bursts, or late) it waits for more, a
    // second longer after each time up to a limit: at the live edge an Ogg stream may
    // come a whole page, a second of audio, at a time.
    static constexpr int prebuffer_ms = 250;
    static constexpr int rebuffer_ms = 1000;
    static constexpr int rebuffer_max_ms = 4000;
    static constexpr int queue_high_ms = 250;
    static constexpr int queue_low_ms = 120;
    // While opening, decoding goes on only as long as this much is buffered.
    static constexpr std::size_t prefill_bytes = 4096;

    PlaybackStream(AudioOutput& output, std::uint32_t handle, std::uint64_t generation, Events events);
    // Cancels and waits for the stream's threads (cancelled, they end at once).
    ~PlaybackStream();
    PlaybackStream(const PlaybackStream&) = delete;
    PlaybackStream& operator=(const PlaybackStream&) = delete;

    std::uint32_t handle() const { return handle_; }
    std::uint64_t generation() const { return generation_; }

    // Connection worker. Blocks until the first audio is decoded; 0 or an error code.
    // Every link of the text is tried in turn, and so is every entry of a playlist a
    // link answers with, until one plays; the code is the last failure's.
    int open(const QString& text);
    // The link that plays, once open() succeeded.
    QString url() const { return url_; }
    // Starts the decoder thread; the output gets audio once play() was called.
    void start();
    // Any thread: ends every blocking step and the decoder thread soon.
    void cancel();
    bool cancelled() const { return cancel_.load(); }

    // UI thread.
    void play();
    void stop();
    // Playing, with audio reaching the output (not stopped, stalled or ended).
    bool playing() const;
    QStringList meta_tags() const;

private:
    // What open_one found: audio, a failure, or a playlist whose entries come next.
    static constexpr int is_playlist = -2;
    int open_one(const QString& url, QStringList& entries);
    void reset_attempt();
    int await_output();
    int open_native(const QByteArray& url, const QByteArray& format);
    int open_segmented(const QString& url, const QByteArray& playlist);
    int open_decoder(AudioByteSource& source, const QByteArray& format);
    QByteArray read_body();
    void set_reader(std::unique_ptr<HttpStreamReader> reader);
    void set_segment_reader(std::unique_ptr<HlsStreamReader> reader);
    void prefill();
    void run();
    bool deliver(const float* frames, std::size_t count);
    void take_meta();
    int end_code() const;
    bool whole_file() const;
    void report_end();
    void apply_meta(const QByteArray& text);
    void schedule_meta(std::uint64_t first_frame, std::size_t count, std::uint64_t output_at);
    void announce_heard();
    bool write_out(const float* frames, std::size_t count);
    bool wait_while_playing(int ms);

    AudioOutput& output_;
    const std::uint32_t handle_;
    const std::uint64_t generation_;
    const Events events_;
    std::atomic<bool> cancel_{false};
    QString url_; // connection worker until open() returns, then fixed

    std::mutex reader_mutex_; // guards the readers being replaced while cancel() stops them
    std::unique_ptr<HttpStreamReader> reader_;
    std::unique_ptr<HlsStreamReader> segment_reader_;
    // The one of the two the decoder reads; none when FFmpeg reads the network itself.
    AudioByteSource* source_ = nullptr;
    std::unique_ptr<StreamDecoder> decoder_;
    // Decoded audio waiting for the output to start (or restart after running dry).
    // The connection worker fills it while opening, the decoder thread afterwards.
    std::vector<float> staged_;
    std::thread thread_;
    // Announces each title once the output has played the frame it begins with: the
    // decoder may be seconds ahead of the ear (a rebuffer) or wait for the network.
    std::thread announcer_;

    // Decoder thread: frames decoded and frames handed to the output, counted from
    // the decoder thread's start, and the titles whose frames are not handed over yet.
    bool decoding_ = false;
    std::uint64_t produced_ = 0;
    std::uint64_t delivered_ = 0;
    struct FrameMeta {
        std::uint64_t frame;
        QByteArray text;
    };
    std::deque<FrameMeta> unscheduled_;

    mutable std::mutex state_mutex_; // guards want_play_ and attached_
    std::condition_variable state_changed_;
    bool want_play_ = false;
    bool attached_ = false;

    mutable std::mutex meta_mutex_; // guards meta_, has_meta_, announce_, scheduled_
    std::condition_variable meta_wake_;
    // Titles in the output, each with the output frame it begins at.
    std::deque<FrameMeta> scheduled_;
    QByteArray meta_;
    bool has_meta_ = false;
    bool announce_ = false;
};
