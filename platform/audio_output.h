#pragma once

#include "platform/peaking_filter.h"
#include "platform/spectrum_tap.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

struct SDL_AudioSpec;

// SDL's audio subsystem is started and stopped by more than one thread (the output
// opens on a worker, the notification sound on its own); SDL does not lock that.
std::mutex& sdl_audio_mutex();

// The one SDL2 output device: float32 stereo at the program's rate, fed from a ring
// of about a quarter second that one stream at a time may write into. SDL's own
// driver choice applies (SDL_AUDIODRIVER=disk captures the output in tests).
//
// The band filters, the spectrum tap and the volume act where the audio leaves the
// ring, not where it enters: what the ring holds is already a fifth of a second
// ahead of the ear, and a slider or volume change must be heard at once.
class AudioOutput {
public:
    static constexpr std::size_t k_ring_ms = 400;

    AudioOutput() = default;
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // Starts SDL's audio at the program's rate and checks that there is a device;
    // false when there is none. Nothing is retried.
    bool open(int frequency);
    bool is_open() const { return started_; }
    int rate() const { return rate_; }
    // The frames the device takes at a time.
    static std::size_t period_frames(int rate) { return rate > 32000 ? 1024 : 512; }

    // Only the attached owner's writes reach the device. Attaching a new owner or
    // detaching the current one drops what the old one left queued.
    void attach(std::uint64_t owner);
    // Starts the device if it is not running yet (then it plays silence whenever no
    // stream writes); false when it could not. The first stream writes its first
    // audio before it starts the device: a device started earlier plays silence
    // meanwhile, and a sound server queues a whole buffer of it ahead of the stream's
    // first sound. Opening may take a while on a busy sound server: not under a lock
    // others wait on. Any thread.
    bool open_device();
    void detach(std::uint64_t owner);

    // Any thread: a paused owner's frames stay queued and the device plays silence
    // until it goes on, from the very frame where it stopped.
    void set_paused(std::uint64_t owner, bool paused);

    // Any thread. Copies as many interleaved stereo frames as fit; returns how many.
    // `at` (when given) gets the output frame the first of them went to.
    std::size_t write(std::uint64_t owner, const float* frames, std::size_t count, std::uint64_t* at = nullptr);
    // Output frame counters that only grow: where the next frame written goes, and
    // the first frame the device has not taken yet (what was dropped counts as taken).
    std::uint64_t write_position() const { return written_.load(std::memory_order_acquire); }
    std::uint64_t play_position() const;

    // Frames written but not yet handed to the device.
    std::size_t queued_frames() const;
    std::size_t capacity_frames() const { return capacity_; }

    // The band filters on what is played from now on.
    FilterBank& filters() { return filters_; }
    // Any thread: 0.0 … 1.0, reached over a few milliseconds.
    void set_volume(float level) { volume_.store(level, std::memory_order_relaxed); }
    // When the device first took audio of the attached owner (process_ms), 0 before
    // or when the timeline is off.
    double first_heard_ms() const { return first_heard_ms_.load(std::memory_order_relaxed); }
    // Frames of silence the device got because the attached owner's audio, which had
    // begun, was not there in time (an underrun of ours, not the sound server's).
    std::uint64_t late_frames() const { return late_frames_.load(std::memory_order_relaxed); }
    // The latest samples played, after the filters and before the volume.
    const SpectrumTap& tap() const { return tap_; }

private:
    // SDL's audio thread: copies from the ring, pads an underrun with silence.
    static void callback(void* self, std::uint8_t* stream, int bytes);
    void fill(float* out, std::size_t frames);
    // SDL's audio thread: the filters, the volume and the spectrum tap on what is
    // about to be played; a new volume is reached over a few milliseconds.
    void shape(float* out, std::size_t frames);
    // sdl_audio_mutex() held: the device as the program wants it, paused.
    std::uint32_t open_sdl_device(SDL_AudioSpec* have);

    bool started_ = false;    // set once, before any stream exists
    std::uint32_t device_ = 0; // under sdl_audio_mutex()
    int rate_ = 0;
    std::size_t capacity_ = 0;
    std::vector<float> ring_;

    // Frame counters that only grow; the ring index is the counter modulo capacity_.
    std::atomic<std::uint64_t> written_{0};
    std::atomic<std::uint64_t> read_{0};
    // The device skips everything before this (what a detached owner left behind).
    std::atomic<std::uint64_t> skip_to_{0};

    std::mutex writer_mutex_; // guards owner_ and the producer side of the ring
    std::uint64_t owner_ = 0;
    // The owner as the device sees it, and the owner that is paused (0: none).
    std::atomic<std::uint64_t> playing_owner_{0};
    std::atomic<std::uint64_t> paused_owner_{0};

    FilterBank filters_;
    SpectrumTap tap_;
    std::atomic<float> volume_{1.0f};
    std::atomic<double> first_heard_ms_{0};
    // Audio callback only: skip_to_ + 1 of the attachment whose audio has begun (a
    // new attachment or a detach moves skip_to_, so an old mark never matches).
    std::uint64_t heard_mark_ = 0;
    std::atomic<std::uint64_t> late_frames_{0};
    bool timeline_ = false; // set before the device starts
    // Audio callback only: the volume being played and its step per frame while it
    // moves towards volume_.
    float volume_now_ = 1.0f;
    float volume_target_ = 1.0f;
    float volume_step_ = 0.0f;
};
