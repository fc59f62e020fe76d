#pragma once

#include "playback/audio_engine.h"
#include "playback/playlist_fetcher.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>


// The program's audio engine over FFmpeg, SDL2 and libcurl.
std::unique_ptr<AudioEngine> create_audio_engine();

// Playlist downloads over libcurl, for the link resolver.
std::unique_ptr<PlaylistFetcher> create_playlist_fetcher();

class AudioOutput;
class PlaybackStream;
class SpectrumAnalyzer;

// AudioEngine over FFmpeg, SDL2 and libcurl: one SDL output device, at most one
// PlaybackStream playing into it. Streams are torn down on a thread of their own,
// so freeing one never makes the UI thread wait.
class StreamEngine final : public AudioEngine {
public:
    // What is kept of a live station behind what is heard: ten minutes, and never
    // more than 64 MB whatever its bitrate.
    static constexpr std::int64_t k_past_ms = 10 * 60 * 1000;
    static constexpr std::size_t k_past_bytes = std::size_t{64} << 20;

    StreamEngine();
    ~StreamEngine() override;

    void init_output(int frequency) override;
    void open_url(const QString& url, std::uint64_t generation) override;
    void free_stream() override;
    void abandon_before(std::uint64_t generation) override;
    void set_volume(float level) override;
    PastView past() const override;
    void pause_stream(bool paused) override;
    std::optional<std::int64_t> move_in_past(PastMove how, std::int64_t position_ms) override;
    std::optional<KeptStart> kept_start() const override;
    bool read_spectrum(float* bins) override;
    StreamHandle stream_handle() const override;
    QString stream_url() const override;
    FilterHandle add_peaking_filter(StreamHandle stream) override;
    bool set_peaking_filter(FilterHandle filter, float centre, float bandwidth, float gain) override;
    void remove_filter(StreamHandle stream, FilterHandle filter) override;

protected:
    void play_stream() override;
    void stop_stream() override;
    QStringList current_meta_tags() const override;

private:
    // A connection waits this long at most for an output that was never tried.
    static constexpr int k_output_wait_s = 20;

    // Connection worker: waits until the output was tried (the stream is being
    // connected meanwhile); false when there is none, or a stop or a newer choice
    // came first.
    bool await_output(std::uint64_t generation);
    // mutex_ held; the stream is cancelled and handed to the reaper.
    void retire(std::shared_ptr<PlaybackStream> stream);
    StreamHandle free_current(); // mutex_ held; returns the handle freed, or 0
    void reap();
    std::shared_ptr<PlaybackStream> current() const;

    std::unique_ptr<AudioOutput> output_;
    std::unique_ptr<SpectrumAnalyzer> analyzer_; // UI thread only

    mutable std::mutex mutex_; // guards everything below
    bool output_tried_ = false;
    // Done once the output device was tried (it is opened on a thread of its own:
    // probing the sound system takes longer than the windows take to appear). Made
    // at construction, so a connection that comes before init_output waits too.
    std::promise<void> output_tried_promise_;
    std::shared_future<void> output_ready_;
    std::future<void> output_opening_;
    std::future<void> codecs_loading_; // FFmpeg for the first station chosen after the start
    std::shared_ptr<PlaybackStream> current_;
    std::vector<std::shared_ptr<PlaybackStream>> opening_;
    std::uint64_t abandoned_below_ = 0;
    std::uint32_t next_handle_ = 1;
    std::deque<std::shared_ptr<PlaybackStream>> graveyard_;
    bool quitting_ = false;
    std::condition_variable reaper_wake_;
    std::thread reaper_;
};
