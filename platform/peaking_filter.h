#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

// A peaking (bell) filter on interleaved stereo float samples: the gain applies at
// the centre and fades out over the bandwidth, given in semitones.
class PeakingFilter {
public:
    // Flat (passes everything unchanged) until set.
    void set(double rate, double centre, double bandwidth_semitones, double gain_db);
    bool flat() const { return flat_; }
    void reset();
    void process(float* frames, std::size_t count);
    // The flat ones of `filters` left out, the others one after the other, as
    // process() on each in turn would.
    template <std::size_t N>
    static void process_chain(std::array<PeakingFilter, N>& filters, float* frames, std::size_t count)
    {
        std::array<PeakingFilter*, N> active{};
        std::size_t n = 0;
        for (PeakingFilter& f : filters)
            if (!f.flat_)
                active[n++] = &f;
        process_chain(active.data(), n, frames, count);
    }

private:
    static void process_chain(PeakingFilter* const* filters, std::size_t n, float* frames, std::size_t count);
    void flush_denormals();

    bool flat_ = true;
    double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
    // Transposed direct form II state, per channel.
    std::array<double, 2> z1_{}, z2_{};
};

// The band filters on what leaves the output. The equalizer changes them on the UI
// thread; the audio callback runs them over every period, so a change is heard
// within one device period. A change fades from the old filters to the new ones
// over a few milliseconds: switching a filter at once would click.
class FilterBank {
public:
    static constexpr int k_max_filters = 31;
    static constexpr int k_ramp_ms = 5;

    // UI thread. A new flat filter: its slot number 1…max_filters, or 0 when full.
    int add();
    // False, leaving the filter as it was, for a value out of range or an unused slot.
    bool set(int slot, float centre, float bandwidth, float gain);
    void remove(int slot);
    // Every filter goes (their stream went).
    void clear();

    // Audio callback (or any one thread): never waits for the UI thread; a change
    // made while it looks is taken at its next call.
    void process(float* frames, std::size_t count, int rate);

private:
    struct Setting {
        bool used = false;
        float centre = 1000, bandwidth = 12, gain = 0;
    };

    std::mutex mutex_; // guards settings_
    std::array<Setting, k_max_filters> settings_{};
    std::atomic<bool> changed_{false};

    // Processing thread only: the filters built from the last settings seen, and
    // while a change fades in, the ones before it with the frames left to fade.
    void take_settings(int rate);
    std::array<Setting, k_max_filters> applied_{};
    std::array<PeakingFilter, k_max_filters> filters_{};
    std::array<PeakingFilter, k_max_filters> fading_out_{};
    std::size_t ramp_left_ = 0;
    std::size_t ramp_total_ = 0;
    std::array<float, 512> scratch_{};
    int applied_rate_ = 0;
};
