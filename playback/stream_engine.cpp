#include "playback/stream_engine.h"

#include "core/log.h"
#include "platform/audio_output.h"
#include "platform/ffmpeg_library.h"
#include "platform/playback_stream.h"
#include "platform/spectrum_analyzer.h"
#include "platform/spectrum_tap.h"
#include "playback/engine_errors.h"

#include <algorithm>

namespace {

// A filter handle names its stream and its slot, so that a handle of a stream that
// is gone never reaches the filters of the next one.
constexpr int k_slot_bits = 5;

AudioEngine::FilterHandle filter_handle(AudioEngine::StreamHandle stream, int slot)
{
    return (stream << k_slot_bits) | static_cast<AudioEngine::FilterHandle>(slot);
}

// ONDARI_PAST_MINUTES sets how much is kept (0: nothing), for comparing the cost
// of the past with a player that keeps none.
PlaybackStream::PastLimits past_limits()
{
    PlaybackStream::PastLimits limits{StreamEngine::k_past_bytes, StreamEngine::k_past_ms};
    bool given = false;
    const int minutes = qEnvironmentVariableIntValue("ONDARI_PAST_MINUTES", &given);
    if (given && minutes >= 0) {
        limits.ms = std::int64_t{minutes} * 60 * 1000;
        if (minutes == 0)
            limits.bytes = 0;
    }
    return limits;
}

} // namespace

std::unique_ptr<AudioEngine> create_audio_engine()
{
    return std::make_unique<StreamEngine>();
}

StreamEngine::StreamEngine()
    : output_(std::make_unique<AudioOutput>())
    , analyzer_(std::make_unique<SpectrumAnalyzer>())
    , reaper_([this] { reap(); })
{
    output_ready_ = output_tried_promise_.get_future().share();
}

StreamEngine::~StreamEngine()
{
    {
        std::lock_guard lock(mutex_);
        abandoned_below_ = UINT64_MAX;
        for (const auto& s : opening_)
            s->cancel();
        if (current_)
            retire(std::move(current_));
        quitting_ = true;
    }
    reaper_wake_.notify_all();
    reaper_.join();
    // Streams still opening belong to connection workers, which their owner joins
    // before the engine goes.
}

void StreamEngine::init_output(int frequency)
{
    // Opened once per run; a failure is silent and later opens report code 8.
    // A connection worker that starts early waits for the attempt to end, so it
    // never sees a half-open device.
    std::lock_guard lock(mutex_);
    if (output_tried_)
        return;
    output_tried_ = true;
    AudioOutput* output = output_.get();
    log_step("opening the output");
    output_opening_ = std::async(std::launch::async, [this, output, frequency] {
        output->open(frequency);
        // A station restored at the start decodes next, and with FFmpeg: loaded
        // here, after the windows are up (the loader's lock would hold back the
        // libraries Qt still opens while it builds them), while its server answers.
        // Without one, FFmpeg waits for the first station chosen.
        bool station = false;
        {
            std::lock_guard guard(mutex_);
            station = !opening_.empty();
        }
        if (station)
            ffmpeg::load();
        output_tried_promise_.set_value();
    });
}

void StreamEngine::open_url(const QString& url, std::uint64_t generation)
{
    std::shared_ptr<PlaybackStream> stream;
    StreamHandle freed = 0;
    {
        std::lock_guard lock(mutex_);
        if (generation < abandoned_below_)
            return;
        freed = free_current();
        PlaybackStream::Events events;
        events.status = [this, generation](const QString& line) { emit status_text(generation, line); };
        events.meta_changed = [this, generation] { emit meta_changed(generation); };
        events.ended = [this, generation](int code, bool whole_file) {
            emit stream_ended(generation, code, whole_file);
        };
        // The station restored at start is connected while the windows are built and
        // the output opens: the network goes ahead, and only decoding, which needs
        // the output's rate, waits for the output to be tried, however late. A stop
        // or a newer choice ends the wait at once.
        events.wait_output = [this, generation] { return await_output(generation); };
        stream = std::make_shared<PlaybackStream>(*output_, next_handle_++, generation, std::move(events),
                                                  past_limits());
        opening_.push_back(stream);
        // The decoder will want FFmpeg: it loads while the server answers.
        if (output_tried_ && !codecs_loading_.valid() && !ffmpeg::loaded())
            codecs_loading_ = std::async(std::launch::async, [] { ffmpeg::load(); });
    }
    if (freed != 0)
        emit stream_freed(freed);
    log_step("connecting", url);
    int code = stream->open(url);
    // With no output nothing can play, whatever else went wrong: that is what the
    // listener needs to hear of.
    if (code != 0 && code != engine_error::k_no_output && !stream->cancelled() && !await_output(generation))
        code = engine_error::k_no_output;
    {
        std::lock_guard lock(mutex_);
        std::erase(opening_, stream);
        if (generation < abandoned_below_ || stream->cancelled()) {
            retire(std::move(stream));
            return;
        }
        if (code != 0) {
            retire(std::move(stream));
        } else {
            // A newer open may have finished first; the newest generation wins.
            if (current_ && current_->generation() > generation) {
                retire(std::move(stream));
                return;
            }
            freed = free_current();
            current_ = stream;
            stream->start();
        }
    }
    if (freed != 0)
        emit stream_freed(freed);
    if (code != 0)
        emit open_failed(generation, code);
    else
        emit opened(generation);
    log_step(code == 0 ? "opened" : "failed to open");
}

bool StreamEngine::await_output(std::uint64_t generation)
{
    std::shared_future<void> ready;
    {
        std::lock_guard lock(mutex_);
        ready = output_ready_;
    }
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(k_output_wait_s);
    while (ready.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
        {
            std::lock_guard lock(mutex_);
            if (generation < abandoned_below_)
                return false;
        }
        if (std::chrono::steady_clock::now() > give_up)
            break;
    }
    return output_->is_open();
}

void StreamEngine::free_stream()
{
    StreamHandle freed = 0;
    {
        std::lock_guard lock(mutex_);
        freed = free_current();
    }
    if (freed != 0)
        emit stream_freed(freed);
}

void StreamEngine::abandon_before(std::uint64_t generation)
{
    StreamHandle freed = 0;
    {
        std::lock_guard lock(mutex_);
        abandoned_below_ = std::max(abandoned_below_, generation);
        for (const auto& s : opening_)
            if (s->generation() < generation)
                s->cancel();
        if (current_ && current_->generation() < generation)
            freed = free_current();
    }
    if (freed != 0)
        emit stream_freed(freed);
}

AudioEngine::StreamHandle StreamEngine::free_current()
{
    if (!current_)
        return 0;
    const StreamHandle handle = current_->handle();
    retire(std::move(current_));
    current_.reset();
    // The band filters sat on that stream; the next one starts flat until the
    // equalizer puts its bands on it.
    output_->filters().clear();
    // The caller tells about it once the lock is released (receivers call back in).
    return handle;
}

void StreamEngine::retire(std::shared_ptr<PlaybackStream> stream)
{
    // Silent at once; the threads are joined on the reaper.
    stream->cancel();
    stream->stop();
    graveyard_.push_back(std::move(stream));
    reaper_wake_.notify_all();
}

void StreamEngine::reap()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        reaper_wake_.wait(lock, [this] { return quitting_ || !graveyard_.empty(); });
        while (!graveyard_.empty()) {
            std::shared_ptr<PlaybackStream> s = std::move(graveyard_.front());
            graveyard_.pop_front();
            lock.unlock();
            s.reset();
            lock.lock();
        }
        if (quitting_)
            return;
    }
}

std::shared_ptr<PlaybackStream> StreamEngine::current() const
{
    std::lock_guard lock(mutex_);
    return current_;
}

void StreamEngine::play_stream()
{
    if (auto s = current())
        s->play();
}

void StreamEngine::stop_stream()
{
    // Stop is stop: the connection and the past it kept go at once.
    free_stream();
}

PastView StreamEngine::past() const
{
    if (auto s = current())
        return s->past();
    return {};
}

void StreamEngine::pause_stream(bool paused)
{
    if (auto s = current())
        s->pause(paused);
}

std::optional<KeptStart> StreamEngine::kept_start() const
{
    if (auto s = current())
        return PlaybackStream::kept_start(s);
    return std::nullopt;
}

std::optional<std::int64_t> StreamEngine::move_in_past(PastMove how, std::int64_t position_ms)
{
    if (auto s = current())
        return s->move(how, position_ms);
    return std::nullopt;
}

void StreamEngine::set_volume(float level)
{
    if (current())
        output_->set_volume(std::clamp(level, 0.0f, 1.0f));
}

QStringList StreamEngine::current_meta_tags() const
{
    if (auto s = current())
        return s->meta_tags();
    return {};
}

bool StreamEngine::read_spectrum(float* bins)
{
    const auto s = current();
    if (!s || !s->playing())
        return false;
    float samples[SpectrumTap::k_size];
    output_->tap().snapshot(samples);
    return analyzer_->analyse(samples, bins);
}

QString StreamEngine::stream_url() const
{
    const auto s = current();
    return s ? s->url() : QString();
}

AudioEngine::StreamHandle StreamEngine::stream_handle() const
{
    const auto s = current();
    return s ? s->handle() : 0;
}

AudioEngine::FilterHandle StreamEngine::add_peaking_filter(StreamHandle stream)
{
    const auto s = current();
    if (!s || stream == 0 || s->handle() != stream)
        return 0;
    const int slot = output_->filters().add();
    return slot == 0 ? 0 : filter_handle(stream, slot);
}

bool StreamEngine::set_peaking_filter(FilterHandle filter, float centre, float bandwidth, float gain)
{
    const auto s = current();
    if (!s || (filter >> k_slot_bits) != s->handle())
        return false;
    return output_->filters().set(static_cast<int>(filter & ((1u << k_slot_bits) - 1)), centre, bandwidth, gain);
}

void StreamEngine::remove_filter(StreamHandle stream, FilterHandle filter)
{
    const auto s = current();
    if (!s || s->handle() != stream || (filter >> k_slot_bits) != stream)
        return;
    output_->filters().remove(static_cast<int>(filter & ((1u << k_slot_bits) - 1)));
}
