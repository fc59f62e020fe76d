/*
 * Keeps one peaking filter at a fixed centre on the engine's current stream, and reads a band's
 * setting from text. fx_ and stream_ are set and cleared together; both zero means no filter is in
 * place.
 */
#include "equalizer/eq_band.h"

#include "core/numbers.h"

EqBand::EqBand(AudioEngine& engine, int centre)
    : engine_(engine)
    , centre_(centre)
{
}

void EqBand::apply(int gain)
{
    const AudioEngine::StreamHandle stream = engine_.stream_handle();
    if (fx_ == 0 || stream_ != stream) {
        // The filter of a stream that is gone went with it; put a new one on this one.
        fx_ = engine_.add_peaking_filter(stream);
        // If the engine gave no filter, both stay zero and the next apply() tries again.
        stream_ = fx_ != 0 ? stream : 0;
    }
    if (fx_ == 0)
        return;
    engine_.set_peaking_filter(fx_, static_cast<float>(centre_), static_cast<float>(k_bandwidth_semitones),
                               static_cast<float>(gain));
}

void EqBand::on_stream_freed(AudioEngine::StreamHandle stream)
{
    // The freeing of another stream must not take away the filter in use.
    if (fx_ == 0 || stream != stream_)
        return;
    engine_.remove_filter(stream_, fx_);
    fx_ = 0;
    stream_ = 0;
}

std::optional<EqBandSetting> parse_eq_band_text(const QString& text)
{
    const qsizetype bar = text.indexOf(u'|');
    if (bar < 0)
        return std::nullopt;
    const QString centre = text.mid(bar + 1);
    for (int band = 0; band < static_cast<int>(eq_band_centres.size()); ++band) {
        // The text after the first bar must equal a centre exactly: "-3|" and the centre of band 2
        // give band 2 with -3.
        if (centre == QString::number(eq_band_centres[static_cast<std::size_t>(band)]))
            return EqBandSetting{band, parse_int_lenient(text.left(bar))};
    }
    return std::nullopt;
}
