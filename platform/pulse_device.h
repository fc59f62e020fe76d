#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;

// The output's stream on a PulseAudio server, for when SDL would play through one.
// SDL asks the server for a buffer of one period and writes whatever the server
// asks for as it asks: its thread woke every 12 ms for a few milliseconds of audio.
// This stream keeps 80 ms ahead and is asked for 20 ms at a time, and the fill
// runs on libpulse's own thread, so there is no second one to wake.
//
// After the server goes away the fill goes on at the pace of a device, as SDL's
// own does, so that a stream that plays is not held up by a missing server.
class PulseDevice {
public:
    // The fill: interleaved float32 stereo frames, `frames` of them.
    using Fill = void (*)(void* owner, float* out, std::size_t frames);

    static constexpr int k_ahead_ms = 80;
    static constexpr int k_request_ms = 20;

    // Whether libpulse can be loaded. Any thread.
    static bool available();
    // A playing stream on the default server at `rate`, filled by `fill` from its
    // first request on; null when there is no server to play on.
    static std::unique_ptr<PulseDevice> open(int rate, Fill fill, void* owner);
    ~PulseDevice();
    PulseDevice(const PulseDevice&) = delete;
    PulseDevice& operator=(const PulseDevice&) = delete;

private:
    PulseDevice(int rate, Fill fill, void* owner);
    bool start();
    void stop();
    // libpulse's thread.
    static void on_context_state(pa_context* context, void* self);
    static void on_stream_state(pa_stream* stream, void* self);
    static void on_write(pa_stream* stream, std::size_t bytes, void* self);
    void lost();
    void pace();

    const int rate_;
    const Fill fill_;
    void* const owner_;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    bool playing_ = false; // under libpulse's lock: the stream came up

    // Once the server is gone: the thread that goes on filling, and its stop.
    std::once_flag lost_once_;
    std::mutex pace_mutex_; // guards stopping_
    std::condition_variable pace_wake_;
    bool stopping_ = false;
    std::thread pacer_;
    std::vector<float> scratch_; // the pacer's only
};
