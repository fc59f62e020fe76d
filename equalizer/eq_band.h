#pragma once

#include "playback/audio_engine.h"

#include <QString>

#include <array>
#include <optional>

// One of the nine peaking filters of the equalizer, acting on whatever stream the
// engine plays now. Its filter is made at the first apply after a stream opened and
// is gone with that stream.
class EqBand {
public:
    static constexpr int k_bandwidth_semitones = 5;

    EqBand(AudioEngine& engine, int centre);

    int centre() const { return centre_; }

    // Sets the band's gain in dB on the current stream; out-of-range gains are
    // refused by the engine and leave the filter as it was.
    void apply(int gain);

    // The engine freed `stream`: a filter that sat on it is gone too.
    void on_stream_freed(AudioEngine::StreamHandle stream);

private:
    AudioEngine& engine_;
    int centre_;
    AudioEngine::StreamHandle stream_ = 0;
    AudioEngine::FilterHandle fx_ = 0;
};

// The centres of the nine bands, in the order set_eq_band compares them.
inline constexpr std::array<int, 9> eq_band_centres{125, 1000, 3000, 5000, 7000, 9000, 11000, 13000, 15000};

struct EqBandSetting {
    int band; // 0…8
    int gain; // dB
};

// The text "gain|centre" of set_eq_band: split at the first "|", the centre text
// compared exactly with the nine centres, the gain read as a sign and leading
// digits. Nothing when there is no "|" or no band matches.
std::optional<EqBandSetting> parse_eq_band_text(const QString& text);
