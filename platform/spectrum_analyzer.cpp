#include "platform/spectrum_analyzer.h"

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/tx.h>
}

#include <cmath>
#include <cstring>

SpectrumAnalyzer::SpectrumAnalyzer()
{
    const float scale = 1.0f;
    av_tx_fn fn = nullptr;
    if (av_tx_init(&context_, &fn, AV_TX_FLOAT_RDFT, 0, static_cast<int>(k_points), &scale, 0) < 0) {
        context_ = nullptr;
        return;
    }
    transform_ = fn;
    input_ = static_cast<float*>(av_malloc(k_points * sizeof(float)));
    output_ = static_cast<float*>(av_malloc((k_points / 2 + 1) * 2 * sizeof(float)));
}

SpectrumAnalyzer::~SpectrumAnalyzer()
{
    av_tx_uninit(&context_);
    av_free(input_);
    av_free(output_);
}

bool SpectrumAnalyzer::analyse(const float* samples, float* out)
{
    if (!context_ || !input_ || !output_)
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
