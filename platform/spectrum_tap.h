#pragma once

#include <array>
#include <cstddef>
#include <mutex>

// The latest 1024 samples a stream sent to the output, channels mixed: what the
// spectrum display looks at.
class SpectrumTap {
public:
    static constexpr std::size_t size = 1024;

    // Decoder thread: interleaved stereo frames, after the filters and the volume.
    void push(const float* frames, std::size_t count);
    // UI thread: the samples, oldest first.
    void snapshot(float* out) const;

private:
    mutable std::mutex mutex_; // guards ring_ and next_
    std::array<float, size> ring_{};
    std::size_t next_ = 0;
};
