#include "platform/audio_output.h"

#include "core/log.h"
#include "platform/sdl_library.h"


#include <algorithm>
#include <cmath>
#include <cstring>

std::mutex& sdl_audio_mutex()
{
    static std::mutex mutex;
    return mutex;
}

AudioOutput::~AudioOutput()
{
    std::lock_guard lock(sdl_audio_mutex());
    // Either means SDL was loaded.
    if (device_ != 0)
        sdl_library::api().CloseAudioDevice(device_);
    if (started_)
        sdl_library::api().QuitSubSystem(SDL_INIT_AUDIO);
}

bool AudioOutput::open(int frequency)
{
    if (started_ || frequency <= 0)
        return false;
    const sdl_library::Api* sdl = sdl_library::load();
    if (!sdl)
        return false;
    // SDL would otherwise turn SIGTERM and SIGINT into events nobody reads, and the
    // program could no longer be ended by a signal.
    sdl->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    std::lock_guard lock(sdl_audio_mutex());
    if (sdl->InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    log_step("audio driver started", QString::fromUtf8(sdl->GetCurrentAudioDriver()));
    // The callback reads the clock only for the timeline, whose start is known by now.
    timeline_ = log_timeline().isInfoEnabled() && process_ms() >= 0;
    capacity_ = static_cast<std::size_t>(frequency) * k_ring_ms / 1000;
    ring_.assign(capacity_ * 2, 0.0f);
    rate_ = frequency;
    started_ = true;
    // A driver that lists a device opens it once the first stream's audio is in the
    // ring (open_device()). One that lists none may still open a default one: it is opened
    // now, as before any stream, so that "no output" is known when a stream opens.
    if (sdl->GetNumAudioDevices(0) > 0)
        return true;
    SDL_AudioSpec have{};
    device_ = open_sdl_device(&have);
    if (device_ == 0) {
        started_ = false;
        sdl->QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    sdl->PauseAudioDevice(device_, 0);
    log_step("output open", QStringLiteral("%1 Hz, %2 frames a period").arg(have.freq).arg(have.samples));
    return true;
}

// sdl_audio_mutex() held.
std::uint32_t AudioOutput::open_sdl_device(SDL_AudioSpec* have_out)
{
    SDL_AudioSpec want{};
    want.freq = rate_;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    // About 23 ms per device period: a slider or volume change takes effect at the
    // next period. Shorter periods woke the callback twice as often for nothing a
    // listener hears; longer ones (46 ms), with the server holding one period as SDL
    // asks, left PulseAudio's buffer to run empty for a moment a few times a minute
    // (silences of 5 ms and more in the sink, never counted as its underruns). Asking
    // the server to hold more than that one period (PULSE_LATENCY_MSEC, 40 to 80 ms)
    // would have cut SDL's wakeups by up to two thirds, but as a fresh server's first
    // stream it played three such silences a second.
    want.samples = static_cast<std::uint16_t>(period_frames(rate_));
    want.callback = &AudioOutput::callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No "allowed changes": SDL converts if the hardware wants another format.
    const SDL_AudioDeviceID device = sdl_library::api().OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (have_out)
        *have_out = have;
    return device;
}

bool AudioOutput::open_device()
{
    std::lock_guard lock(sdl_audio_mutex());
    if (device_ != 0)
        return true;
    if (!started_)
        return false;
    SDL_AudioSpec have{};
    device_ = open_sdl_device(&have);
    if (device_ == 0)
        return false;
    sdl_library::api().PauseAudioDevice(device_, 0);
    log_step("output open", QStringLiteral("%1 Hz, %2 frames a period").arg(have.freq).arg(have.samples));
    return true;
}

void AudioOutput::attach(std::uint64_t owner)
{
    std::lock_guard lock(writer_mutex_);
    owner_ = owner;
    playing_owner_.store(owner, std::memory_order_release);
    first_heard_ms_.store(0, std::memory_order_relaxed);
    skip_to_.store(written_.load(std::memory_order_relaxed), std::memory_order_release);
}

void AudioOutput::detach(std::uint64_t owner)
{
    std::lock_guard lock(writer_mutex_);
    if (owner_ != owner)
        return;
    owner_ = 0;
    playing_owner_.store(0, std::memory_order_release);
    skip_to_.store(written_.load(std::memory_order_relaxed), std::memory_order_release);
}

void AudioOutput::set_paused(std::uint64_t owner, bool paused)
{
    if (paused) {
        paused_owner_.store(owner, std::memory_order_release);
        return;
    }
    std::uint64_t expected = owner;
    paused_owner_.compare_exchange_strong(expected, 0, std::memory_order_acq_rel);
}

std::size_t AudioOutput::write(std::uint64_t owner, const float* frames, std::size_t count, std::uint64_t* at)
{
    std::lock_guard lock(writer_mutex_);
    const std::uint64_t w = written_.load(std::memory_order_relaxed);
    if (at)
        *at = w;
    if (owner_ != owner || owner == 0 || capacity_ == 0)
        return 0;
    // Free space counts only what the device has really released, so a slot it may
    // still be copying is never overwritten.
    const std::uint64_t r = read_.load(std::memory_order_acquire);
    const std::size_t free = capacity_ - static_cast<std::size_t>(w - r);
    const std::size_t n = std::min(free, count);
    const std::size_t start = static_cast<std::size_t>(w % capacity_);
    const std::size_t first = std::min(n, capacity_ - start);
    std::memcpy(ring_.data() + start * 2, frames, first * 2 * sizeof(float));
    std::memcpy(ring_.data(), frames + first * 2, (n - first) * 2 * sizeof(float));
    written_.store(w + n, std::memory_order_release);
    return n;
}

std::uint64_t AudioOutput::play_position() const
{
    return std::max(read_.load(std::memory_order_acquire), skip_to_.load(std::memory_order_acquire));
}

std::size_t AudioOutput::queued_frames() const
{
    const std::uint64_t w = written_.load(std::memory_order_acquire);
    const std::uint64_t r = std::max(read_.load(std::memory_order_acquire), skip_to_.load(std::memory_order_acquire));
    return w > r ? static_cast<std::size_t>(w - r) : 0;
}

void AudioOutput::callback(void* self, std::uint8_t* stream, int bytes)
{
    static_cast<AudioOutput*>(self)->fill(reinterpret_cast<float*>(stream),
                                          static_cast<std::size_t>(bytes) / (2 * sizeof(float)));
}

void AudioOutput::fill(float* out, std::size_t frames)
{
    const std::uint64_t paused = paused_owner_.load(std::memory_order_acquire);
    if (paused != 0 && paused == playing_owner_.load(std::memory_order_acquire)) {
        std::memset(out, 0, frames * 2 * sizeof(float));
        shape(out, frames);
        return;
    }
    std::uint64_t r = read_.load(std::memory_order_relaxed);
    const std::uint64_t skip = skip_to_.load(std::memory_order_acquire);
    if (skip > r)
        r = skip;
    const std::uint64_t w = written_.load(std::memory_order_acquire);
    const std::size_t n = std::min(frames, static_cast<std::size_t>(w > r ? w - r : 0));
    const std::size_t start = capacity_ ? static_cast<std::size_t>(r % capacity_) : 0;
    const std::size_t first = std::min(n, capacity_ - start);
    std::memcpy(out, ring_.data() + start * 2, first * 2 * sizeof(float));
    std::memcpy(out + first * 2, ring_.data(), (n - first) * 2 * sizeof(float));
    std::memset(out + n * 2, 0, (frames - n) * 2 * sizeof(float));
    read_.store(r + n, std::memory_order_release);
    const std::uint64_t mark = skip + 1;
    if (n < frames && heard_mark_ == mark)
        late_frames_.fetch_add(frames - n, std::memory_order_relaxed);
    else if (n > 0)
        heard_mark_ = mark;
    if (timeline_ && n > 0 && first_heard_ms_.load(std::memory_order_relaxed) == 0)
        first_heard_ms_.store(process_ms(), std::memory_order_relaxed);
    shape(out, frames);
}

void AudioOutput::shape(float* out, std::size_t frames)
{
    filters_.process(out, frames, rate_);
    // The spectrum shows the stream as the equalizer shapes it, not how loud the
    // listener set it: taken before the volume.
    tap_.push(out, frames);
    const float target = volume_.load(std::memory_order_relaxed);
    if (target != volume_target_) {
        volume_target_ = target;
        const float ramp = static_cast<float>(rate_) * FilterBank::k_ramp_ms / 1000.0f;
        volume_step_ = (target - volume_now_) / std::max(ramp, 1.0f);
    }
    if (volume_now_ != target || target != 1.0f) {
        for (std::size_t i = 0; i < frames; ++i) {
            if (volume_now_ != target)
                volume_now_ = std::fabs(target - volume_now_) <= std::fabs(volume_step_) ? target
                                                                                         : volume_now_ + volume_step_;
            out[i * 2] *= volume_now_;
            out[i * 2 + 1] *= volume_now_;
        }
    }
}
