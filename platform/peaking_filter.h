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

private:
    bool flat_ = true;
    double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
    // Transposed direct form II state, per channel.
    std::array<double, 2> z1_{}, z2_{};
};

// The band filters of one stream. The equalizer changes them on the UI thread; the
// decoder thread runs them over every block before it goes to the output.
class FilterBank {
public:
    static constexpr int max_filters = 31;

    // UI thread. A new flat filter: its slot number 1…max_filters, or 0 when full.
    int add();
    // False, leaving the filter as it was, for a value out of range or an unused slot.
    bool set(int slot, float centre, float bandwidth, float gain);
    void remove(int slot);

    // Decoder thread.
    void process(float* frames, std::size_t count, int rate);

private:
    struct Setting {
        bool used = false;
        float centre = 1000, bandwidth = 12, gain = 0;
    };

    std::mutex mutex_; // guards settings_
    std::array<Setting, max_filters> settings_{};
    std::atomic<bool> changed_{false};

    // Decoder thread only: the filters built from the last settings seen.
    std::array<Setting, max_filters> applied_{};
    std::array<PeakingFilter, max_filters> filters_{};
    int applied_rate_ = 0;
};
