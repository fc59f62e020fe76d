#include "platform/notification_sound.h"

#include "platform/audio_output.h"
#include "platform/sdl_library.h"

#include <algorithm>
#include <chrono>

NotificationSound::~NotificationSound()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    stop_changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

bool NotificationSound::play(const QByteArray& wav)
{
    if (playing())
        return false;
    if (thread_.joinable())
        thread_.join(); // done already
    const sdl_library::Api* sdl = sdl_library::load();
    if (!sdl)
        return false;
    SDL_RWops* source = sdl->RWFromConstMem(wav.constData(), static_cast<int>(wav.size()));
    if (!source)
        return false;
    SDL_AudioSpec wav_format{};
    Uint8* samples = nullptr;
    Uint32 length = 0;
    // Reading the header and samples needs no audio device (and frees the source).
    if (!sdl->LoadWAV_RW(source, 1, &wav_format, &samples, &length))
        return false;
    const int bytes_per_second = wav_format.freq * wav_format.channels * static_cast<int>(SDL_AUDIO_BITSIZE(wav_format.format) / 8);
    const auto cap = static_cast<qsizetype>(static_cast<qint64>(bytes_per_second) * k_max_ms / 1000);
    pcm_ = QByteArray(reinterpret_cast<const char*>(samples), std::min<qsizetype>(length, cap));
    sdl->FreeWAV(samples);
    if (pcm_.isEmpty() || bytes_per_second <= 0)
        return false;
    frequency_ = wav_format.freq;
    format_ = wav_format.format;
    channels_ = wav_format.channels;
    {
        std::lock_guard lock(mutex_);
        stop_ = false;
    }
    done_ = false;
    thread_ = std::thread([this] { run(); });
    return true;
}

// The sound's own thread.
void NotificationSound::run()
{
    const sdl_library::Api& sdl = sdl_library::api(); // loaded by play()
    SDL_AudioDeviceID device = 0;
    {
        // As for the output: SIGTERM and SIGINT must keep ending the program.
        sdl.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        std::lock_guard lock(sdl_audio_mutex());
        if (sdl.InitSubSystem(SDL_INIT_AUDIO) == 0) {
            SDL_AudioSpec want{};
            want.freq = frequency_;
            want.format = format_;
            want.channels = static_cast<Uint8>(channels_);
            want.samples = 1024;
            // No callback: the samples are queued, and SDL converts them for the device.
            device = sdl.OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
            if (device == 0)
                sdl.QuitSubSystem(SDL_INIT_AUDIO);
        }
    }
    if (device != 0) {
        sdl.QueueAudio(device, pcm_.constData(), static_cast<Uint32>(pcm_.size()));
        sdl.PauseAudioDevice(device, 0);
        std::unique_lock lock(mutex_);
        // The queue drains at the device's pace; the device's own buffer plays out
        // in the short wait after it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(k_max_ms + 1000);
        while (!stop_ && sdl.GetQueuedAudioSize(device) > 0 && std::chrono::steady_clock::now() < deadline)
            stop_changed_.wait_for(lock, std::chrono::milliseconds(20));
        if (!stop_)
            stop_changed_.wait_for(lock, std::chrono::milliseconds(150), [this] { return stop_; });
        lock.unlock();
        std::lock_guard sdl_lock(sdl_audio_mutex());
        sdl.CloseAudioDevice(device);
        sdl.QuitSubSystem(SDL_INIT_AUDIO);
    }
    pcm_.clear();
    done_ = true;
}
