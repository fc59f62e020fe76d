#include "platform/peaking_filter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

void PeakingFilter::set(double rate, double centre, double bandwidth_semitones, double gain_db)
{
    // A centre the output rate cannot carry would make the filter unstable: the band
    // stays flat then, as a band of 0 dB does.
    if (gain_db == 0.0 || rate <= 0 || centre <= 0 || centre >= rate * 0.45) {
        flat_ = true;
        return;
    }
    // The peaking filter of the well-known audio-EQ cookbook, bandwidth in octaves.
    const double a = std::pow(10.0, gain_db / 40.0);
    const double w0 = 2.0 * std::numbers::pi * centre / rate;
    const double octaves = bandwidth_semitones / 12.0;
    const double sin_w0 = std::sin(w0);
    const double alpha = sin_w0 * std::sinh(std::numbers::ln2 / 2.0 * octaves * w0 / sin_w0);
    const double a0 = 1.0 + alpha / a;
    b0_ = (1.0 + alpha * a) / a0;
    b1_ = -2.0 * std::cos(w0) / a0;
    b2_ = (1.0 - alpha * a) / a0;
    a1_ = b1_;
    a2_ = (1.0 - alpha / a) / a0;
    if (flat_)
        reset();
    flat_ = false;
}

void PeakingFilter::reset()
{
    z1_ = {};
    z2_ = {};
}

void PeakingFilter::process(float* frames, std::size_t count)
{
    if (flat_)
        return;
    // The state and the coefficients in locals, both channels in one step: the
    // loop then runs in registers, where the output's thread spends most of its time.
    const double b0 = b0_, b1 = b1_, b2 = b2_, a1 = a1_, a2 = a2_;
    double z1l = z1_[0], z1r = z1_[1], z2l = z2_[0], z2r = z2_[1];
    for (std::size_t i = 0; i < count; ++i) {
        const double xl = frames[i * 2];
        const double xr = frames[i * 2 + 1];
        const double yl = b0 * xl + z1l;
        const double yr = b0 * xr + z1r;
        z1l = b1 * xl - a1 * yl + z2l;
        z1r = b1 * xr - a1 * yr + z2r;
        z2l = b2 * xl - a2 * yl;
        z2r = b2 * xr - a2 * yr;
        frames[i * 2] = static_cast<float>(yl);
        frames[i * 2 + 1] = static_cast<float>(yr);
    }
    z1_ = {z1l, z1r};
    z2_ = {z2l, z2r};
    flush_denormals();
}

void PeakingFilter::flush_denormals()
{
    // Denormals after a silent stretch would slow the loop down for nothing.
    for (std::size_t ch = 0; ch < 2; ++ch) {
        if (std::fabs(z1_[ch]) < 1e-25)
            z1_[ch] = 0;
        if (std::fabs(z2_[ch]) < 1e-25)
            z2_[ch] = 0;
    }
}

void PeakingFilter::process_chain(PeakingFilter* const* filters, std::size_t n, float* frames, std::size_t count)
{
#if defined(__SSE2__)
    // Frame by frame through every filter, a channel in each half of a register:
    // filter k of frame i and filter k + 1 of frame i - 1 do not wait for each other,
    // so the processor runs the filters side by side instead of one filter's
    // recursion at a time (half the time of a pass per filter). The operations are
    // those of process(); between the filters the value stays a double instead of
    // being rounded to a float.
    constexpr std::size_t most = FilterBank::k_max_filters;
    if (n == 0 || n > most)
        return;
    struct Coefficients {
        __m128d b0, b1, b2, a1, a2;
    };
    Coefficients c[most];
    __m128d z1[most];
    __m128d z2[most];
    for (std::size_t k = 0; k < n; ++k) {
        const PeakingFilter& f = *filters[k];
        c[k] = {_mm_set1_pd(f.b0_), _mm_set1_pd(f.b1_), _mm_set1_pd(f.b2_), _mm_set1_pd(f.a1_), _mm_set1_pd(f.a2_)};
        z1[k] = _mm_set_pd(f.z1_[1], f.z1_[0]);
        z2[k] = _mm_set_pd(f.z2_[1], f.z2_[0]);
    }
    for (std::size_t i = 0; i < count; ++i) {
        float* frame = frames + i * 2;
        __m128d x = _mm_cvtps_pd(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(frame))));
        for (std::size_t k = 0; k < n; ++k) {
            const __m128d y = _mm_add_pd(_mm_mul_pd(c[k].b0, x), z1[k]);
            z1[k] = _mm_add_pd(_mm_sub_pd(_mm_mul_pd(c[k].b1, x), _mm_mul_pd(c[k].a1, y)), z2[k]);
            z2[k] = _mm_sub_pd(_mm_mul_pd(c[k].b2, x), _mm_mul_pd(c[k].a2, y));
            x = y;
        }
        _mm_store_sd(reinterpret_cast<double*>(frame), _mm_castps_pd(_mm_cvtpd_ps(x)));
    }
    for (std::size_t k = 0; k < n; ++k) {
        PeakingFilter& f = *filters[k];
        _mm_storel_pd(&f.z1_[0], z1[k]);
        _mm_storeh_pd(&f.z1_[1], z1[k]);
        _mm_storel_pd(&f.z2_[0], z2[k]);
        _mm_storeh_pd(&f.z2_[1], z2[k]);
        f.flush_denormals();
    }
#else
    for (std::size_t k = 0; k < n; ++k)
        filters[k]->process(frames, count);
#endif
}

int FilterBank::add()
{
    std::lock_guard lock(mutex_);
    for (int i = 0; i < k_max_filters; ++i) {
        Setting& s = settings_[static_cast<std::size_t>(i)];
        if (!s.used) {
            s = Setting{};
            s.used = true;
            changed_ = true;
            return i + 1;
        }
    }
    return 0;
}

bool FilterBank::set(int slot, float centre, float bandwidth, float gain)
{
    // The ranges a DirectX-style parametric EQ accepts.
    if (slot < 1 || slot > k_max_filters || !(centre >= 80 && centre <= 16000) || !(bandwidth >= 1 && bandwidth <= 36)
        || !(gain >= -15 && gain <= 15))
        return false;
    std::lock_guard lock(mutex_);
    Setting& s = settings_[static_cast<std::size_t>(slot - 1)];
    if (!s.used)
        return false;
    s.centre = centre;
    s.bandwidth = bandwidth;
    s.gain = gain;
    changed_ = true;
    return true;
}

void FilterBank::remove(int slot)
{
    if (slot < 1 || slot > k_max_filters)
        return;
    std::lock_guard lock(mutex_);
    settings_[static_cast<std::size_t>(slot - 1)].used = false;
    changed_ = true;
}

void FilterBank::clear()
{
    std::lock_guard lock(mutex_);
    for (Setting& s : settings_)
        s.used = false;
    changed_ = true;
}

void FilterBank::take_settings(int rate)
{
    std::array<Setting, k_max_filters> now;
    {
        // The UI thread holds the lock only to copy a few numbers; should it hold it
        // now, the change is taken at the next period instead of waiting here.
        std::unique_lock lock(mutex_, std::try_to_lock);
        if (!lock.owns_lock())
            return;
        changed_ = false;
        now = settings_;
    }
    bool any = false;
    const std::array<PeakingFilter, k_max_filters> before = filters_;
    for (std::size_t i = 0; i < now.size(); ++i) {
        const Setting& s = now[i];
        const Setting& was = applied_[i];
        if (s.used == was.used && s.centre == was.centre && s.bandwidth == was.bandwidth && s.gain == was.gain
            && rate == applied_rate_)
            continue;
        any = true;
        if (!s.used)
            filters_[i] = PeakingFilter{};
        else
            filters_[i].set(rate, s.centre, s.bandwidth, s.gain);
    }
    applied_ = now;
    // A new rate means a new stream of samples: nothing to fade from.
    if (any && rate == applied_rate_) {
        fading_out_ = before;
        ramp_total_ = ramp_left_ = static_cast<std::size_t>(rate) * k_ramp_ms / 1000;
    }
    applied_rate_ = rate;
}

void FilterBank::process(float* frames, std::size_t count, int rate)
{
    // A change that comes while another fades in waits for the fade to end: the
    // fade always starts from filters that really played.
    if (ramp_left_ == 0 && (changed_.load() || rate != applied_rate_))
        take_settings(rate);
    std::size_t done = 0;
    while (ramp_left_ > 0 && done < count) {
        const std::size_t n = std::min({count - done, ramp_left_, scratch_.size() / 2});
        float* block = frames + done * 2;
        std::copy(block, block + n * 2, scratch_.begin());
        PeakingFilter::process_chain(fading_out_, scratch_.data(), n);
        PeakingFilter::process_chain(filters_, block, n);
        const std::size_t faded = ramp_total_ - ramp_left_;
        for (std::size_t i = 0; i < n; ++i) {
            const float t = static_cast<float>(faded + i + 1) / static_cast<float>(ramp_total_);
            for (std::size_t ch = 0; ch < 2; ++ch)
                block[i * 2 + ch] = scratch_[i * 2 + ch] + t * (block[i * 2 + ch] - scratch_[i * 2 + ch]);
        }
        ramp_left_ -= n;
        done += n;
    }
    if (done < count)
        PeakingFilter::process_chain(filters_, frames + done * 2, count - done);
}
