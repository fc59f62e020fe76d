// What the equalizer does to the sound, measured on what the real engine plays: a
// stream of nine tones, one at each band's centre, from the scripted loopback
// server, with SDL's disk driver standing in for the sound card.
#include "engine_fixture.h"
#include "equalizer/eq_band.h"
#include "equalizer/equalizer_state.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

namespace {

constexpr double k_tone_amplitude = 0.05;

// Made once per test process: the nine tones as a 128k MP3, which the scripted
// server sends at the pace it is played.
const QString& data_dir()
{
    static QTemporaryDir dir;
    static const bool made = [] {
        const auto make = [&](const QString& expression, const char* name) {
            QProcess ffmpeg;
            ffmpeg.start(QStringLiteral("ffmpeg"),
                         {"-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                          QStringLiteral("aevalsrc=%1:s=44100:d=60").arg(expression), "-ac", "2", "-c:a",
                          "libmp3lame", "-b:a", "128k", "-f", "mp3", dir.filePath(QString::fromLatin1(name))});
            return ffmpeg.waitForFinished(60000) && ffmpeg.exitStatus() == QProcess::NormalExit
                   && ffmpeg.exitCode() == 0;
        };
        QStringList tones;
        for (const int centre : eq_band_centres)
            tones << QStringLiteral("%1*sin(2*PI*%2*t)").arg(k_tone_amplitude).arg(centre);
        // And one loud low tone, on which a step in the level would stand out.
        return make(tones.join(u'+'), "tones.mp3") && make(QStringLiteral("0.5*sin(2*PI*200*t)"), "low.mp3");
    }();
    static const QString path = made ? dir.path() : QString();
    return path;
}

// The amplitude of one frequency in the channel mix of `frames` captured frames
// starting at `from` (Goertzel under a Hann window, so neighbouring tones stay out).
double tone_at(const std::vector<float>& capture, std::size_t from, std::size_t frames, double frequency)
{
    const double w = 2.0 * std::numbers::pi * frequency / EngineFixture::rate;
    const double coeff = 2.0 * std::cos(w);
    double s1 = 0, s2 = 0, window_sum = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(frames));
        const double x = 0.5 * (capture[(from + i) * 2] + capture[(from + i) * 2 + 1]) * hann;
        window_sum += hann;
        const double s0 = x + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    return 2.0 * std::sqrt(std::max(power, 0.0)) / window_sum;
}

double db(double ratio)
{
    return 20.0 * std::log10(ratio);
}

struct EqualizerSound : EngineFixture {
    ScriptedServer server{data_dir()};

    void SetUp() override
    {
        ASSERT_FALSE(data_dir().isEmpty());
        ASSERT_TRUE(server.start());
    }

    std::vector<float> captured() const
    {
        QFile f(capture.path());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        const QByteArray bytes = f.readAll();
        std::vector<float> out(static_cast<std::size_t>(bytes.size()) / sizeof(float) / 2 * 2);
        std::memcpy(out.data(), bytes.constData(), out.size() * sizeof(float));
        return out;
    }

    std::size_t captured_frames() const { return static_cast<std::size_t>(capture.seconds(rate) * rate); }

    // Lets `seconds` more of the output be played.
    bool play_on(double seconds)
    {
        const double until = capture.seconds(rate) + seconds;
        return wait_until([&] { return capture.seconds(rate) >= until; }, static_cast<int>(seconds * 1000) + 5000);
    }

    // The level of every band's tone over the last 0.3 s, after letting a change settle.
    std::array<double, 9> levels_now()
    {
        EXPECT_TRUE(play_on(0.45));
        const std::vector<float> c = captured();
        const std::size_t frames = static_cast<std::size_t>(0.3 * rate);
        std::array<double, 9> out{};
        for (std::size_t b = 0; b < 9; ++b)
            out[b] = tone_at(c, c.size() / 2 - frames, frames, eq_band_centres[b]);
        return out;
    }

    // Where the output changes after a call made when `from` frames were captured:
    // the first 5 ms step from which `changed` holds.
    template <typename Changed>
    double delay_ms(std::size_t from, Changed changed)
    {
        EXPECT_TRUE(play_on(0.3));
        const std::vector<float> c = captured();
        const std::size_t step = rate / 200;
        const std::size_t span = rate / 50;
        for (std::size_t at = from > span ? from - span : 0; at + span < c.size() / 2; at += step)
            if (changed(c, at, span))
                return (static_cast<double>(at + span) - static_cast<double>(from)) * 1000.0 / rate;
        return 1e9;
    }
};

} // namespace

TEST_F(EqualizerSound, EachBandMovesItsCentreByItsGainAndFlatChangesNothing)
{
    choose(server.url(QStringLiteral("/file/tones.mp3")));
    ASSERT_TRUE(wait_started());
    ASSERT_TRUE(play_on(0.5));
    const std::array<double, 9> untouched = levels_now();
    for (std::size_t b = 0; b < 9; ++b)
        ASSERT_GT(untouched[b], k_tone_amplitude / 2) << eq_band_centres[b] << " Hz did not come through";

    // Nine flat bands on the stream are no bands at all.
    for (int b = 0; b < 9; ++b)
        controller->set_eq_band(EqualizerState::band_text(b, EqualizerState::k_flat_position));
    const std::array<double, 9> flat = levels_now();
    for (std::size_t b = 0; b < 9; ++b)
        EXPECT_NEAR(db(flat[b] / untouched[b]), 0.0, 0.1) << eq_band_centres[b] << " Hz";

    for (int b = 0; b < 9; ++b) {
        for (const int gain : {12, -12}) {
            controller->set_eq_band(EqualizerState::band_text(b, EqualizerState::k_flat_position + gain));
            const double measured = db(levels_now()[static_cast<std::size_t>(b)] / flat[static_cast<std::size_t>(b)]);
            EXPECT_NEAR(measured, gain, 0.5) << eq_band_centres[static_cast<std::size_t>(b)] << " Hz at " << gain;
            std::printf("[ measured ] %5d Hz at %+3d dB: %+.2f dB\n", eq_band_centres[static_cast<std::size_t>(b)],
                        gain, measured);
        }
        controller->set_eq_band(EqualizerState::band_text(b, EqualizerState::k_flat_position));
    }
}

TEST_F(EqualizerSound, NewStreamCarriesTheWorkingFilesBandsFromItsFirstSample)
{
    // The equalizer as the program wires it: its texts to the player, new streams
    // to its reapply.
    QDir().mkpath(folder.file(QStringLiteral("data/equalizer")));
    folder.write(QStringLiteral("data/equalizer/Default.ini"), "[Equalizer]\r\n2=27\r\n");
    EqualizerState state;
    QObject::connect(&state, &EqualizerState::set_eq_band, controller.get(), &PlayerController::set_eq_band);
    QObject::connect(controller.get(), &PlayerController::stream_opened, &state, &EqualizerState::reapply);
    state.reapply();

    choose(server.url(QStringLiteral("/file/tones.mp3")));
    ASSERT_TRUE(wait_started());
    ASSERT_TRUE(play_on(0.5));
    std::vector<float> c = captured();
    std::size_t first = 0;
    while (first < c.size() / 2 && std::fabs(c[first * 2]) < 1e-4f)
        ++first;
    const std::size_t frames = rate / 10;
    ASSERT_LT(first + frames, c.size() / 2);
    // 1000 Hz against 125 Hz, which a band three octaves away leaves alone.
    const double shaped = db(tone_at(c, first, frames, 1000) / tone_at(c, first, frames, 125));

    state.set_position(1, EqualizerState::k_flat_position);
    const std::array<double, 9> flat = levels_now();
    const double reference = db(flat[1] / flat[0]);
    std::printf("[ measured ] first 100 ms: 1000 Hz %+.2f dB over flat\n", shaped - reference);
    EXPECT_NEAR(shaped - reference, 12.0, 0.5);
}

TEST_F(EqualizerSound, BandAndVolumeChangesAreHeardWithinFiftyMilliseconds)
{
    choose(server.url(QStringLiteral("/file/tones.mp3")));
    ASSERT_TRUE(wait_started());
    ASSERT_TRUE(play_on(0.5));
    const double before = levels_now()[1];

    std::size_t from = captured_frames();
    controller->set_eq_band(QStringLiteral("12|1000"));
    const double band_ms = delay_ms(from, [&](const std::vector<float>& c, std::size_t at, std::size_t span) {
        return db(tone_at(c, at, span, 1000) / before) > 6.0;
    });

    const double loud = levels_now()[0];
    from = captured_frames();
    controller->set_volume_percent(25);
    const double volume_ms = delay_ms(from, [&](const std::vector<float>& c, std::size_t at, std::size_t span) {
        return db(tone_at(c, at, span, 125) / loud) < -6.0;
    });
    std::printf("[ measured ] band change heard after %.0f ms, volume change after %.0f ms\n", band_ms, volume_ms);
    EXPECT_LT(band_ms, 50.0);
    EXPECT_LT(volume_ms, 50.0);
    EXPECT_NEAR(db(levels_now()[0] / loud), db(0.25), 0.1);
}

TEST_F(EqualizerSound, VolumeChangesGlideInsteadOfClicking)
{
    choose(server.url(QStringLiteral("/file/low.mp3")));
    ASSERT_TRUE(wait_started());
    ASSERT_TRUE(play_on(0.5));
    // How sharply the steady tone bends at most: a sine's second difference is
    // small, a step in its level makes one as large as the step.
    const auto sharpest_bend = [](const std::vector<float>& c, std::size_t from, std::size_t to) {
        double most = 0;
        for (std::size_t i = std::max<std::size_t>(from, 1); i + 1 < to; ++i)
            most = std::max(most, static_cast<double>(std::fabs(c[(i + 1) * 2] - 2 * c[i * 2] + c[(i - 1) * 2])));
        return most;
    };
    for (const int percent : {20, 100, 5, 100}) {
        SCOPED_TRACE(percent);
        const std::size_t from = captured_frames();
        controller->set_volume_percent(percent);
        ASSERT_TRUE(play_on(0.3));
        const std::vector<float> c = captured();
        const std::size_t tenth = rate / 10;
        ASSERT_GT(from, tenth);
        const double steady = sharpest_bend(c, from - tenth, from);
        const double around = sharpest_bend(c, from, from + 2 * tenth);
        EXPECT_LT(around, 2 * steady + 0.002) << "steady " << steady;
    }
}
