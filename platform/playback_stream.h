#pragma once

#include "playback/stream_past.h"
#include "recording/kept_audio.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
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

    static constexpr int k_timeout_ms = 10000;
    // What a playlist body may weigh, and how many may lead to one another.
    static constexpr std::size_t k_playlist_limit = std::size_t{1} << 20;
    static constexpr int k_playlist_depth = 5;
    // Links tried for one open, mirrors and playlist entries together: each dead one
    // may cost a whole timeout.
    static constexpr int k_max_attempts = 8;
    // Audio decoded before the output starts, and kept queued ahead of it. After the
    // output ran dry (the server sends in bursts, or late) it waits for more, a
    // second longer after each time up to a limit: at the live edge an Ogg stream may
    // come a whole page, a second of audio, at a time.
    static constexpr int k_prebuffer_ms = 250;
    static constexpr int k_rebuffer_ms = 1000;
    static constexpr int k_rebuffer_max_ms = 4000;
    static constexpr int k_queue_high_ms = 250;
    static constexpr int k_queue_low_ms = 120;
    // While opening, decoding goes on only as long as this much is buffered.
    static constexpr std::size_t k_prefill_bytes = 4096;

    // How much of a live stream is kept behind what is heard, for pausing and going
    // back: at most `bytes`, and nothing older than `ms`. 0 bytes: nothing.
    struct PastLimits {
        std::size_t bytes = 0;
        std::int64_t ms = 0;
    };

    PlaybackStream(AudioOutput& output, std::uint32_t handle, std::uint64_t generation, Events events,
                   PastLimits past);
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

    // UI thread: the station goes on being received into the past meanwhile.
    void pause(bool paused);
    PastView past() const;
    // Where the song heard begins in what is kept of `stream`, for a recording;
    // the past read through it keeps the stream alive.
    static std::optional<KeptStart> kept_start(const std::shared_ptr<PlaybackStream>& stream);
    // Any thread: the kept past, as a recording reads it.
    QByteArray kept_bytes(std::int64_t from, std::size_t size) const;
    std::int64_t kept_end() const;
    std::vector<KeptAudio::Title> kept_titles(std::int64_t from, std::int64_t to) const;
    // UI thread: moves playback within the past (`position_ms` from its oldest
    // audio, for PastMove::to_position); where it goes, in ms from the oldest audio,
    // or nullopt when it cannot go there.
    std::optional<std::int64_t> move(PastMove how, std::int64_t position_ms = 0);

private:
    // What open_one found: audio, a failure, or a playlist whose entries come next.
    static constexpr int k_is_playlist = -2;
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
    // Decoder thread: a move asked for, or the past let go of what was to be heard.
    std::optional<std::int64_t> take_move();
    // Decoder thread: starts decoding again at `target` (a stream position), or
    // refuses a place where it cannot start (nothing changes then).
    enum class Reposition { moved, refused, failed };
    Reposition reposition(std::int64_t target);
    // Where decoding (or a file) can start whole at or after `target`, and the bytes
    // it needs in front; nullopt when nowhere near.
    struct Start {
        std::int64_t at = 0;
        QByteArray prefix;
    };
    std::optional<Start> whole_start(std::int64_t target) const;
    void note_delivered(std::size_t frames);
    // Stream positions: where the decoder reads, and what is heard now.
    std::int64_t decoder_position() const;
    std::int64_t heard_position() const; // marks_mutex_ held
    double bytes_per_ms() const;                        // marks_mutex_ held
    // How far behind the newest byte "live" is: where the stream played from the
    // start, if it was not pressed closer (marks_mutex_ held).
    std::int64_t live_distance(double bytes_per_ms) const;
    static constexpr int k_live_margin_ms = 1500;

    AudioOutput& output_;
    const std::uint32_t handle_;
    const std::uint64_t generation_;
    const Events events_;
    std::atomic<bool> cancel_{false};
    QString url_; // connection worker until open() returns, then fixed

    // Guards the readers (and source_) being replaced while cancel() stops them or
    // the UI thread reads their past.
    mutable std::mutex reader_mutex_;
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
    bool no_device_ = false; // the output's device would not open for this stream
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

    const PastLimits past_limits_;
    QByteArray format_; // the demuxer named at open, for decoding again elsewhere
    bool movable_ = false;
    // The stream position of the decoder's first byte (decoder thread, and the
    // connection worker while opening).
    std::int64_t base_ = 0;
    // Decoder thread: after a move, the audio decoded from before this stream
    // position is dropped (the run-up that fills the decoder); -1 for none.
    std::int64_t drop_before_ = -1;
    // How far before a move's place decoding starts: a few frames at any bitrate.
    static constexpr std::int64_t k_run_up_bytes = 4096;

    // What was delivered to the output since it was last attached, by stream
    // position, to tell what is heard; guarded by marks_mutex_.
    mutable std::mutex marks_mutex_;
    struct Mark {
        std::uint64_t frames_end = 0; // frames delivered once this block was
        std::int64_t position = 0;
    };
    std::deque<Mark> marks_;
    std::uint64_t frames_delivered_ = 0;
    std::int64_t first_position_ = -1; // of the first block since attached
    double bytes_per_ms_ = 0;          // as decoded; 0 until known
    std::int64_t live_lag_ = -1;       // behind the past's end when playback began
    std::int64_t heard_hint_ = 0;      // the last heard position taken
    // A move asked for and not made yet: what is heard is taken to be there already.
    std::optional<std::int64_t> moving_to_;

    // Asked by the UI thread, taken by the decoder thread; guarded by state_mutex_.
    std::optional<std::int64_t> move_to_;
    bool paused_ = false;


    mutable std::mutex meta_mutex_; // guards meta_, has_meta_, announce_, scheduled_
    std::condition_variable meta_wake_;
    // Titles in the output, each with the output frame it begins at.
    std::deque<FrameMeta> scheduled_;
    QByteArray meta_;
    bool has_meta_ = false;
    bool announce_ = false;
};
