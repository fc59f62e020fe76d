// The notification sound the player plays when an update is offered.
#pragma once

#include <QByteArray>

namespace skin {

// A short two-note chime as a 44.1 kHz, 16-bit mono PCM WAV file.
QByteArray synthesiseChime();

struct WavSummary {
    bool pcm = false;  // a well-formed RIFF/WAVE file with PCM data
    int sampleRate = 0;
    int channels = 0;
    int bits = 0;
    double seconds = 0;
    int peak = 0;  // largest absolute sample
};
WavSummary summariseWav(const QByteArray& file);

}  // namespace skin
