#include "platform/spectrum_analyzer.h"

#include "platform/ffmpeg_library.h"

#include <cmath>
#include <cstring>

SpectrumAnalyzer::SpectrumAnalyzer() = default;

SpectrumAnalyzer::~SpectrumAnalyzer()
{
    if (!prepared_)
        return;
    const ffmpeg::Api& ff = ffmpeg::api();
    ff.av_tx_uninit(&context_);
    ff.av_free(input_);
    ff.av_free(output_);
}

// The transform comes from FFmpeg, which is there once a stream has played; until
// then there is nothing to analyse, and the program's start does not wait for it.
bool SpectrumAnalyzer::prepare()
{
    if (prepared_)
        return context_ && input_ && output_;
    if (!ffmpeg::loaded())
        return false;
    prepared_ = true;
    const ffmpeg::Api& ff = ffmpeg::api();
    const float scale = 1.0f;
    av_tx_fn fn = nullptr;
    if (ff.av_tx_init(&context_, &fn, AV_TX_FLOAT_RDFT, 0, static_cast<int>(k_points), &scale, 0) < 0) {
        context_ = nullptr;
        return false;
    }
    transform_ = fn;
    input_ = static_cast<float*>(ff.av_malloc(k_points * sizeof(float)));
    output_ = static_cast<float*>(ff.av_malloc((k_points / 2 + 1) * 2 * sizeof(float)));
    return input_ && output_;
}

bool SpectrumAnalyzer::analyse(const float* samples, float* out)
{
    if (!prepare())
        return false;
    std::memcpy(input_, samples, k_points * sizeof(float));
    transform_(context_, output_, input_, sizeof(float));
    // A sine of amplitude 1 on a bin's centre gives |X| = N/2 there.
    const float scale = 2.0f / static_cast<float>(k_points);
    for (std::size_t k = 0; k < k_bins; ++k) {
        const float re = output_[k * 2];
        const float im = output_[k * 2 + 1];
        out[k] = std::sqrt(re * re + im * im) * scale;
    }
    return true;
}
