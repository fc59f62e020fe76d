/*
 * Builds the chime in memory and reads WAV data back into a few figures that can be checked.
 * Synthesis adds decaying sine partials into a buffer of doubles, fades the end, scales by the
 * measured peak and only then rounds to 16 bits behind a hand-written header. The reader walks the
 * chunks in file order and needs the format chunk before the sample data.
 */
#include "chime.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace skin {
namespace {

constexpr int kRate = 44100;
constexpr double kSeconds = 0.85;

struct Note {
    double start;      // seconds
    double frequency;  // Hz
    double level;
    double decay;      // time constant, seconds
};

// E5 then B5 a fifth above: a soft rising "ding-dong" that does not startle.
constexpr Note kNotes[] = {
    {0.0, 659.26, 1.0, 0.20},
    {0.13, 987.77, 0.85, 0.26},
};

void putLe16(QByteArray& out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

void putLe32(QByteArray& out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

}  // namespace

QByteArray synthesiseChime()
{
    // 0.85 s at 44100 Hz makes 37485 samples.
    const int count = static_cast<int>(kSeconds * kRate);
    std::vector<double> wave(static_cast<size_t>(count), 0.0);
    const double attack = 0.004;  // a few milliseconds, so the onset does not click
    const double release = 0.04;
    for (const Note& n : kNotes) {
        for (int i = 0; i < count; ++i) {
            const double t = i / double(kRate) - n.start;
            if (t < 0)
                continue;
            // The linear rise lasts 4 ms and multiplies a decay that starts at the same moment, so
            // a note begins at exactly zero.
            const double env = std::min(1.0, t / attack) * std::exp(-t / n.decay);
            const double phase = 2 * std::numbers::pi * n.frequency * t;
            // The octave partial fades faster, which gives the bell its warmth.
            const double voice = std::sin(phase) + 0.22 * std::exp(-t / 0.08) * std::sin(2 * phase) +
                                 0.06 * std::exp(-t / 0.05) * std::sin(3 * phase);
            wave[static_cast<size_t>(i)] += n.level * env * voice;
        }
    }
    double peak = 0;
    for (int i = 0; i < count; ++i) {
        // Time left until the last sample, where it is 0; the final 40 ms thus fade to silence
        // however loud the notes still are.
        const double left = (count - 1 - i) / double(kRate);
        if (left < release)
            wave[static_cast<size_t>(i)] *= left / release;
        peak = std::max(peak, std::abs(wave[static_cast<size_t>(i)]));
    }
    // The peak is taken after the fade, so the loudest sample lands near 19660, 60% of full scale.
    const double gain = 0.6 * 32767 / peak;

    QByteArray data;
    data.reserve(count * 2);
    for (double v : wave)
        putLe16(data, static_cast<quint16>(static_cast<qint16>(std::lround(v * gain))));

    QByteArray out;
    out.append("RIFF");
    // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the format chunk and 8
    // for the data header make 36.
    putLe32(out, static_cast<quint32>(36 + data.size()));
    out.append("WAVEfmt ");
    putLe32(out, 16);
    putLe16(out, 1);  // PCM
    putLe16(out, 1);  // mono
    putLe32(out, kRate);
    putLe32(out, kRate * 2);
    putLe16(out, 2);
    putLe16(out, 16);
    out.append("data");
    putLe32(out, static_cast<quint32>(data.size()));
    out.append(data);
    return out;
}

WavSummary summariseWav(const QByteArray& file)
{
    WavSummary s;
    if (file.size() < 12 || !file.startsWith("RIFF") || file.mid(8, 4) != "WAVE")
        return s;
    auto le16 = [&](qsizetype at) { return qFromLittleEndian<quint16>(file.constData() + at); };
    auto le32 = [&](qsizetype at) { return qFromLittleEndian<quint32>(file.constData() + at); };
    bool haveFormat = false;
    int format = 0;
    for (qsizetype at = 12; at + 8 <= file.size();) {
        const QByteArray id = file.mid(at, 4);
        const qsizetype size = le32(at + 4);
        const qsizetype body = at + 8;
        // A chunk claiming more bytes than remain ends the walk with what was gathered so far.
        if (body + size > file.size())
            return s;
        if (id == "fmt " && size >= 16) {
            format = le16(body);
            s.channels = le16(body + 2);
            s.sampleRate = static_cast<int>(le32(body + 4));
            s.bits = le16(body + 14);
            haveFormat = true;
        } else if (id == "data" && haveFormat && format == 1 && s.bits == 16 && s.channels > 0) {
            const qsizetype samples = size / 2;
            // Widening to int before abs() lets -32768 become 32768.
            for (qsizetype i = 0; i < samples; ++i)
                s.peak = std::max(s.peak, std::abs(int(qint16(le16(body + 2 * i)))));
            s.seconds = double(samples) / s.channels / s.sampleRate;
            s.pcm = true;
        }
        // RIFF pads odd-sized chunks to an even length; the size field does not count that byte.
        at = body + size + (size & 1);
    }
    return s;
}

}  // namespace skin
