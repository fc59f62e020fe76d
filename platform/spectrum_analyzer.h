#pragma once

#include <cstddef>

struct AVTXContext;

// Magnitudes of a 1024-point FFT, no window, scaled so that a full-scale sine at a
// bin's centre gives 1.0 in that bin. UI thread (one buffer set, reused).
class SpectrumAnalyzer {
public:
    static constexpr std::size_t k_points = 1024;
    static constexpr std::size_t k_bins = k_points / 2;

    SpectrumAnalyzer();
    ~SpectrumAnalyzer();
    SpectrumAnalyzer(const SpectrumAnalyzer&) = delete;
    SpectrumAnalyzer& operator=(const SpectrumAnalyzer&) = delete;

    // samples: `points` values; out: `bins` magnitudes. False if FFmpeg had no FFT
    // or is not loaded yet.
    bool analyse(const float* samples, float* out);

private:
    bool prepare();

    bool prepared_ = false;
    AVTXContext* context_ = nullptr;
    void (*transform_)(AVTXContext*, void*, void*, std::ptrdiff_t) = nullptr;
    float* input_ = nullptr;
    float* output_ = nullptr; // points / 2 + 1 complex values
};
