/*
 * Mixes stereo frames into a mono ring whose next_ marks the oldest sample, where push overwrites
 * and snapshot starts reading.
 */
#include "platform/spectrum_tap.h"

#include <algorithm>

void SpectrumTap::push(const float* frames, std::size_t count)
{
    // Only the last `size` frames can matter.
    if (count > k_size) {
        // Two floats per frame: a count of 1500 skips 952 floats.
        frames += (count - k_size) * 2;
        count = k_size;
    }
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock())
        return;
    for (std::size_t i = 0; i < count; ++i) {
        ring_[next_] = 0.5f * (frames[i * 2] + frames[i * 2 + 1]);
        next_ = (next_ + 1) % k_size;
    }
}

void SpectrumTap::snapshot(float* out) const
{
    std::lock_guard lock(mutex_);
    // With next_ at 1000, this copies 24 samples and the second copy the other 1000.
    std::copy(ring_.begin() + static_cast<std::ptrdiff_t>(next_), ring_.end(), out);
    std::copy(ring_.begin(), ring_.begin() + static_cast<std::ptrdiff_t>(next_), out + (k_size - next_));
}
