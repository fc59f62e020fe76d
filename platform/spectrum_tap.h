#pragma once

#include <array>
#include <cstddef>
#include <mutex>

// The latest 1024 samples the output played, channels mixed: what the spectrum
// display looks at.
class SpectrumTap {
public:
    static constexpr std::size_t k_size = 1024;

    // Audio callback: interleaved stereo frames. Skipped while the UI thread takes
    // a snapshot, so the callback never waits.
    void push(const float* frames, std::size_t count);
    // UI thread: the samples, oldest first.
    void snapshot(float* out) const;

private:
    mutable std::mutex mutex_; // guards ring_ and next_
    std::array<float, k_size> ring_{};
    std::size_t next_ = 0;
};
