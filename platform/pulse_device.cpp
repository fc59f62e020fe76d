/*
 * Plays a caller's audio on a PulseAudio server, through libpulse entry points looked up at run
 * time. Opening brings up a threaded main loop, then a context, then a playback stream, and waits
 * under the loop's lock while the state callbacks signal progress. From then on the server's
 * requests drive the fill on libpulse's thread. If the context or stream fails while playing, a
 * pacer thread calls the same fill on a timer and drops the result. Teardown takes the callbacks
 * away first, then ends the loop's thread, and joins the pacer last.
 */
#include "platform/pulse_device.h"

#include "app/log.h"

#include <pulse/pulseaudio.h>

#include <QString>

#include <dlfcn.h>

#include <algorithm>
#include <chrono>

namespace {

// libpulse is opened as SDL opens it, by its soname, when the output first plays.
#define ONDARI_PULSE_FUNCTIONS(X)                                                                                       \
    X(pa_threaded_mainloop_new)                                                                                        \
    X(pa_threaded_mainloop_free)                                                                                       \
    X(pa_threaded_mainloop_start)                                                                                      \
    X(pa_threaded_mainloop_stop)                                                                                       \
    X(pa_threaded_mainloop_lock)                                                                                       \
    X(pa_threaded_mainloop_unlock)                                                                                     \
    X(pa_threaded_mainloop_wait)                                                                                       \
    X(pa_threaded_mainloop_signal)                                                                                     \
    X(pa_threaded_mainloop_get_api)                                                                                    \
    X(pa_context_new)                                                                                                  \
    X(pa_context_unref)                                                                                                \
    X(pa_context_connect)                                                                                              \
    X(pa_context_disconnect)                                                                                           \
    X(pa_context_get_state)                                                                                            \
    X(pa_context_set_state_callback)                                                                                   \
    X(pa_stream_new)                                                                                                   \
    X(pa_stream_unref)                                                                                                 \
    X(pa_stream_connect_playback)                                                                                      \
    X(pa_stream_disconnect)                                                                                            \
    X(pa_stream_get_state)                                                                                             \
    X(pa_stream_set_state_callback)                                                                                    \
    X(pa_stream_set_write_callback)                                                                                    \
    X(pa_stream_begin_write)                                                                                           \
    X(pa_stream_write)                                                                                                 \
    X(pa_usec_to_bytes)

// A table of function pointers, one for each name in the list above. Adding a libpulse call means
// adding it to that list, which gives both the member here and its lookup.
struct Pulse {
// The type comes from the libpulse header through decltype, which does not evaluate its operand,
// so the program needs no link to the library.
#define ONDARI_PULSE_POINTER(name) decltype(&::name) name = nullptr;
    ONDARI_PULSE_FUNCTIONS(ONDARI_PULSE_POINTER)
#undef ONDARI_PULSE_POINTER
};

// Filled once by load_pulse(). The pointers may be called only after it returned true, which
// open() checks before it makes a device.
Pulse pa;

bool load_pulse()
{
    // A function-local static: threads that arrive together wait for one lookup, and its result,
    // failure included, holds for the rest of the process. The handle is never closed, so the
    // pointers stay valid.
    static const bool loaded = [] {
        void* handle = dlopen("libpulse.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return false;
// One missing symbol makes the whole load fail, so no later call has to test its own pointer for
// null.
#define ONDARI_PULSE_LOOKUP(name)                                                                                       \
    pa.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name));                                               \
    if (!pa.name)                                                                                                      \
        return false;
        ONDARI_PULSE_FUNCTIONS(ONDARI_PULSE_LOOKUP)
#undef ONDARI_PULSE_LOOKUP
        return true;
    }();
    return loaded;
}

} // namespace

bool PulseDevice::available()
{
    return load_pulse();
}

PulseDevice::PulseDevice(int rate, Fill fill, void* owner)
    : rate_(rate)
    , fill_(fill)
    , owner_(owner)
{
}

std::unique_ptr<PulseDevice> PulseDevice::open(int rate, Fill fill, void* owner)
{
    if (rate <= 0 || !load_pulse())
        return nullptr;
    // Plain new, since the constructor is private and out of reach for make_unique. When start()
    // fails halfway, the destructor's stop() releases whatever was already made.
    std::unique_ptr<PulseDevice> device(new PulseDevice(rate, fill, owner));
    if (!device->start())
        return nullptr;
    return device;
}

PulseDevice::~PulseDevice()
{
    stop();
}

// Blocks until the stream is ready or something failed. The fill may run before this returns,
// because the write callback can fire during the waits below; the owner must be ready for it
// before open() is called.
bool PulseDevice::start()
{
    loop_ = pa.pa_threaded_mainloop_new();
    if (!loop_)
        return false;
    context_ = pa.pa_context_new(pa.pa_threaded_mainloop_get_api(loop_), "Ondari");
    if (!context_)
        return false;
    pa.pa_context_set_state_callback(context_, &PulseDevice::on_context_state, this);
    // The server SDL found; none is started for us.
    if (pa.pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return false;
    // Locked before the loop's thread starts, so no state change can slip in between a check below
    // and its wait. The wait gives up the lock while it sleeps and holds it again when it returns.
    pa.pa_threaded_mainloop_lock(loop_);
    if (pa.pa_threaded_mainloop_start(loop_) < 0) {
        pa.pa_threaded_mainloop_unlock(loop_);
        return false;
    }
    pa_context_state_t context_state;
    // A wake-up says only that something changed, so the state is read again each time. The loop
    // ends at READY or at a state that is no longer good, such as FAILED.
    while ((context_state = pa.pa_context_get_state(context_)) != PA_CONTEXT_READY && PA_CONTEXT_IS_GOOD(context_state))
        pa.pa_threaded_mainloop_wait(loop_);
    bool playing = false;
    if (context_state == PA_CONTEXT_READY) {
        const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, static_cast<std::uint32_t>(rate_), 2};
        stream_ = pa.pa_stream_new(context_, "Ondari", &spec, nullptr);
    }
    if (stream_) {
        pa.pa_stream_set_state_callback(stream_, &PulseDevice::on_stream_state, this);
        pa.pa_stream_set_write_callback(stream_, &PulseDevice::on_write, this);
        const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, static_cast<std::uint32_t>(rate_), 2};
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<std::uint32_t>(-1);
        // In bytes: at 48000 Hz a stereo float frame takes 8 bytes, so 80 ms is 3840 frames or
        // 30720 bytes, and the 20 ms request below is 7680.
        attr.tlength = static_cast<std::uint32_t>(pa.pa_usec_to_bytes(k_ahead_ms * PA_USEC_PER_MSEC, &spec));
        attr.prebuf = static_cast<std::uint32_t>(-1);
        attr.minreq = static_cast<std::uint32_t>(pa.pa_usec_to_bytes(k_request_ms * PA_USEC_PER_MSEC, &spec));
        attr.fragsize = static_cast<std::uint32_t>(-1);
        // The server splits what is ahead between its own buffer and ours.
        if (pa.pa_stream_connect_playback(stream_, nullptr, &attr, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr) == 0) {
            pa_stream_state_t stream_state;
            while ((stream_state = pa.pa_stream_get_state(stream_)) != PA_STREAM_READY && PA_STREAM_IS_GOOD(stream_state))
                pa.pa_threaded_mainloop_wait(loop_);
            playing = stream_state == PA_STREAM_READY;
        }
    }
    // Set last, under the lock the callbacks run with: a failure before this point makes start()
    // return false and does not start the pacer.
    playing_ = playing;
    pa.pa_threaded_mainloop_unlock(loop_);
    return playing;
}

// Waits for libpulse's thread and for the pacer, both of which run the fill, so the device must
// not be destroyed from inside the fill.
void PulseDevice::stop()
{
    {
        // Set under the mutex so that the pacer cannot miss it between its test and its sleep. A
        // pacer started later finds it already set and ends without filling.
        std::lock_guard lock(pace_mutex_);
        stopping_ = true;
    }
    pace_wake_.notify_all();
    if (loop_) {
        pa.pa_threaded_mainloop_lock(loop_);
        if (stream_) {
            // The callbacks go before the disconnect: playing_ is still true, and the TERMINATED
            // state of our own teardown would otherwise count as a lost server.
            pa.pa_stream_set_write_callback(stream_, nullptr, nullptr);
            pa.pa_stream_set_state_callback(stream_, nullptr, nullptr);
            pa.pa_stream_disconnect(stream_);
            pa.pa_stream_unref(stream_);
            stream_ = nullptr;
        }
        if (context_) {
            pa.pa_context_set_state_callback(context_, nullptr, nullptr);
            pa.pa_context_disconnect(context_);
            pa.pa_context_unref(context_);
            context_ = nullptr;
        }
        // Released before the stop, which waits for the loop's thread; that thread needs the lock
        // to finish.
        pa.pa_threaded_mainloop_unlock(loop_);
        pa.pa_threaded_mainloop_stop(loop_);
        pa.pa_threaded_mainloop_free(loop_);
        loop_ = nullptr;
    } else if (context_) {
        pa.pa_context_unref(context_);
        context_ = nullptr;
    }
    // After libpulse's thread, which may have started the pacer as it ended.
    if (pacer_.joinable())
        pacer_.join();
}

// libpulse's thread.
void PulseDevice::on_context_state(pa_context* context, void* self)
{
    auto* device = static_cast<PulseDevice*>(self);
    const pa_context_state_t state = pa.pa_context_get_state(context);
    if (device->playing_ && (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED))
        device->lost();
    pa.pa_threaded_mainloop_signal(device->loop_, 0);
}

// libpulse's thread.
void PulseDevice::on_stream_state(pa_stream* stream, void* self)
{
    auto* device = static_cast<PulseDevice*>(self);
    const pa_stream_state_t state = pa.pa_stream_get_state(stream);
    if (device->playing_ && (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED))
        device->lost();
    pa.pa_threaded_mainloop_signal(device->loop_, 0);
}

// libpulse's thread: the server asks for `bytes` more; the fill writes straight
// into the server's memory.
void PulseDevice::on_write(pa_stream* stream, std::size_t bytes, void* self)
{
    auto* device = static_cast<PulseDevice*>(self);
    constexpr std::size_t frame_bytes = 2 * sizeof(float);
    // The server may give a smaller block than asked for, so the request is met in several rounds.
    // A rest shorter than one frame ends the loop.
    while (bytes >= frame_bytes) {
        void* data = nullptr;
        std::size_t size = bytes;
        if (pa.pa_stream_begin_write(stream, &data, &size) < 0 || !data || size < frame_bytes)
            return;
        // Whole frames only: a block of 100 bytes is cut to 96, which the fill sees as 12 frames.
        size -= size % frame_bytes;
        device->fill_(device->owner_, static_cast<float*>(data), size / frame_bytes);
        if (pa.pa_stream_write(stream, data, size, nullptr, 0, PA_SEEK_RELATIVE) < 0)
            return;
        // The block may also be larger than what is left; the min keeps the unsigned count from
        // wrapping.
        bytes -= std::min(bytes, size);
    }
}

// libpulse's thread: the server or the stream is gone. The fill goes on at a
// device's pace from here, as SDL's does for a device that went away.
void PulseDevice::lost()
{
    // One loss can be reported by both the stream's and the context's callback; the second must
    // not assign over a running thread.
    std::call_once(lost_once_, [this] {
        qCInfo(log_engine) << "the sound server went away; the output plays on into nothing";
        pacer_ = std::thread([this] { pace(); });
    });
}

// The pacer's thread.
void PulseDevice::pace()
{
    // One request's worth: 960 frames at 48000 Hz, so 1920 floats of scratch.
    const std::size_t frames = static_cast<std::size_t>(rate_) * k_request_ms / 1000;
    scratch_.assign(frames * 2, 0.0f);
    const auto period = std::chrono::milliseconds(k_request_ms);
    auto next = std::chrono::steady_clock::now();
    std::unique_lock lock(pace_mutex_);
    while (!stopping_) {
        // The fill runs unlocked, so stop() can set its flag meanwhile.
        lock.unlock();
        fill_(owner_, scratch_.data(), frames);
        lock.lock();
        // Counted from the previous deadline and not from now, so the time the fill takes does not
        // add up. After a slow fill the wait returns at once until the pace is caught up.
        next += period;
        pace_wake_.wait_until(lock, next, [this] { return stopping_; });
    }
}
