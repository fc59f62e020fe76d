/*
 * Checks the signal-processing parts and two lookup functions on made-up input, with no server or
 * sound card. The filter tests pass sine tones through a FilterBank in place and judge it by the
 * change in level, or by comparing it sample by sample with separate PeakingFilter objects. The
 * spectrum test places sines exactly on transform bins so that the expected heights are known, and
 * needs FFmpeg loaded first. The last two tests are tables that pin how curl results become engine
 * error codes and how content types become demuxer names.
 */
#include "platform/ffmpeg_library.h"
#include "platform/http_stream_reader.h"
#include "platform/peaking_filter.h"
#include "platform/spectrum_analyzer.h"
#include "platform/stream_decoder.h"
#include "playback/engine_errors.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

// Also used as a length: a buffer of this many frames lasts one second.
constexpr int rate = 44100;

// Interleaved left and right with the same sample in both. The tone is always computed for 44100
// Hz, so played at another rate its pitch shifts.
std::vector<float> stereo_tone(double frequency, double amplitude, int frames)
{
    std::vector<float> out(static_cast<std::size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        const float v = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * frequency * i / rate));
        out[static_cast<std::size_t>(i) * 2] = v;
        out[static_cast<std::size_t>(i) * 2 + 1] = v;
    }
    return out;
}

// The level of the left channel in dB, once the filter has settled.
double level_db(const std::vector<float>& frames)
{
    // Mean square of the second half only, as the first half holds the filter's start-up. Dividing
    // by n - n / 2 keeps the mean right for an odd frame count too. A 0.05 sine gives 0.00125,
    // about -29 dB.
    double sum = 0;
    const std::size_t n = frames.size() / 2;
    for (std::size_t i = n / 2; i < n; ++i)
        sum += static_cast<double>(frames[i * 2]) * frames[i * 2];
    return 10 * std::log10(sum / static_cast<double>(n - n / 2));
}

double gain_through(FilterBank& bank, double frequency)
{
    // At 0.05 even a 15 dB boost, about 5.6 times, peaks near 0.28, well inside full scale.
    const std::vector<float> dry = stereo_tone(frequency, 0.05, rate);
    // The bank overwrites its input, so the dry signal is kept apart for the comparison.
    std::vector<float> wet = dry;
    // In the small blocks the decoder hands over.
    for (std::size_t at = 0; at < wet.size() / 2; at += 1152)
        bank.process(wet.data() + at * 2, std::min<std::size_t>(1152, wet.size() / 2 - at), rate);
    return level_db(wet) - level_db(dry);
}

} // namespace

TEST(BandFilters, RaiseOrLowerTheirBandAndLeaveOthersAlone)
{
    // A tone on the centre must get the whole gain. One far away, such as 8000 Hz against a 1000
    // Hz band three octaves below, must come through nearly unchanged.
    const struct {
        float centre;
        float gain;
        double tone;
        double expected_db;
        double tolerance;
    } cases[] = {
        {1000, 15, 1000, 15, 0.5},   {1000, 0, 1000, 0, 0.1},     {1000, -15, 1000, -15, 0.5},
        {125, 6, 125, 6, 0.5},       {13000, -9, 13000, -9, 0.5},  {1000, 15, 8000, 0, 0.5},
        {125, 15, 5000, 0, 0.3},     {9000, 12, 9000, 12, 0.5},
    };
    for (const auto& c : cases) {
        // A new bank for each row, so no band from an earlier row adds to the measurement.
        FilterBank bank;
        const int slot = bank.add();
        ASSERT_TRUE(bank.set(slot, c.centre, 5, c.gain));
        EXPECT_NEAR(gain_through(bank, c.tone), c.expected_db, c.tolerance)
            << c.centre << " Hz at " << c.gain << " dB, tone " << c.tone;
    }
}

TEST(BandFilters, NineBandsAddUpAndOutOfRangeValuesAreRefused)
{
    FilterBank bank;
    int band[9] = {};
    const float centres[9] = {125, 1000, 3000, 5000, 7000, 9000, 11000, 13000, 15000};
    for (int i = 0; i < 9; ++i) {
        band[i] = bank.add();
        ASSERT_TRUE(bank.set(band[i], centres[i], 5, 0));
    }
    // Eight neighbours at 0 dB must not colour the tone, or the later readings at 1000 Hz would
    // mix their effect with that of band[1].
    EXPECT_NEAR(gain_through(bank, 1000), 0, 0.1);
    // The edges of each range are taken; a step beyond is refused and keeps the band
    // where it was.
    const struct {
        // Slots 99 and 0 must name no band even with nine added. NaN has a row of its own because
        // every ordered comparison with it is false, so a check for "too low or too high" alone
        // would let it in.
        int slot;
        float centre, bandwidth, gain;
        bool taken;
    } cases[] = {
        {band[1], 1000, 5, -15, true}, {band[1], 80, 5, 0, true},   {band[1], 16000, 5, 0, true},
        {band[1], 1000, 1, 0, true},   {band[1], 1000, 36, 0, true}, {band[1], 1000, 5, -16, false},
        {band[1], 1000, 5, 16, false}, {band[1], 79, 5, 3, false},   {band[1], 16001, 5, 3, false},
        {band[1], 1000, 0, 3, false},  {band[1], 1000, 37, 3, false}, {band[1], 1000, 5, std::nanf(""), false},
        {99, 1000, 5, 3, false},       {0, 1000, 5, 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.slot << " " << c.centre << " Hz " << c.bandwidth << " st " << c.gain << " dB");
        // Puts the band back to +15 dB before each row, so a refused call that still changed
        // something shows up as a different level.
        ASSERT_TRUE(bank.set(band[1], 1000, 5, 15));
        EXPECT_EQ(bank.set(c.slot, c.centre, c.bandwidth, c.gain), c.taken);
        // An accepted row has moved the band, so 15 dB is expected only after a refusal.
        if (!c.taken) {
            EXPECT_NEAR(gain_through(bank, 1000), 15, 0.5);
        }
    }
    // The bottom of the range is heard as such.
    ASSERT_TRUE(bank.set(band[1], 1000, 5, -15));
    EXPECT_NEAR(gain_through(bank, 1000), -15, 0.5);
    bank.remove(band[1]);
    EXPECT_NEAR(gain_through(bank, 1000), 0, 0.1);
    EXPECT_FALSE(bank.set(band[1], 1000, 5, 3)); // gone
}

// The bank runs its filters side by side, a channel in each half of a register:
// what comes out is what each filter in turn makes of each channel on its own,
// block after block.
TEST(BandFilters, TheBankSoundsAsEachFilterInTurnOnEachChannel)
{
    const float centres[9] = {125, 1000, 3000, 5000, 7000, 9000, 11000, 13000, 15000};
    const float gains[9] = {3, -2, 4, 1, -3, 2, 5, -1, 6};
    FilterBank bank;
    std::array<PeakingFilter, 9> one_by_one;
    for (std::size_t i = 0; i < 9; ++i) {
        ASSERT_TRUE(bank.set(bank.add(), centres[i], 5, gains[i]));
        // A single filter is told the rate when it is set, whereas the bank learns it with each
        // process() call.
        one_by_one[i].set(rate, centres[i], 5, gains[i]);
    }
    // A different sound on each side: a low tone on the left, a high one on the right.
    std::vector<float> dry(static_cast<std::size_t>(rate) * 2);
    for (std::size_t i = 0; i < dry.size() / 2; ++i) {
        dry[i * 2] = static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 150 * static_cast<double>(i) / rate));
        dry[i * 2 + 1] = static_cast<float>(0.2 * std::sin(2 * std::numbers::pi * 14000 * static_cast<double>(i) / rate));
    }
    std::vector<float> bank_out = dry;
    std::vector<float> expected = dry;
    // Uneven sizes, down to a single frame, show that filter state carries over block borders. One
    // round is 3541 frames; after twelve rounds 1608 remain, taken as 1, 7, 1152 and a last block
    // cut to 448.
    const std::size_t blocks[] = {1, 7, 1152, 2048, 333};
    std::size_t at = 0;
    for (std::size_t b = 0; at < dry.size() / 2; ++b) {
        const std::size_t n = std::min(blocks[b % std::size(blocks)], dry.size() / 2 - at);
        bank.process(bank_out.data() + at * 2, n, rate);
        for (PeakingFilter& f : one_by_one)
            f.process(expected.data() + at * 2, n);
        at += n;
    }
    double worst = 0;
    for (std::size_t i = 0; i < dry.size(); ++i)
        worst = std::max(worst, std::fabs(static_cast<double>(bank_out[i]) - expected[i]));
    // A small tolerance rather than equality, since float rounding may differ between the two ways
    // of computing.
    EXPECT_LT(worst, 1e-5);
    // Without this, two paths that both left the sound untouched would pass.
    EXPECT_NE(bank_out, dry);
}

TEST(BandFilters, ACentreAboveWhatTheRateCarriesStaysFlat)
{
    FilterBank bank;
    const int slot = bank.add();
    // Accepted because the rate is not known yet; it arrives only with process().
    ASSERT_TRUE(bank.set(slot, 15000, 5, 15));
    std::vector<float> x = stereo_tone(3000, 0.1, 22050);
    const std::vector<float> dry = x;
    bank.process(x.data(), x.size() / 2, 22050); // 15 kHz is beyond 22050 Hz's Nyquist frequency
    // Exact equality: the band must be skipped, not merely come out nearly flat.
    EXPECT_EQ(x, dry);
}

TEST(Spectrum, AFullScaleSineOnABinCentreGivesOne)
{
    // The transform is FFmpeg's, opened by the first stream in the program.
    ASSERT_NE(ffmpeg::load(), nullptr);
    SpectrumAnalyzer analyzer;
    const struct {
        int bin;
        double amplitude;
    } cases[] = {{5, 1.0}, {23, 1.0}, {100, 0.5}, {511, 0.25}};
    for (const auto& c : cases) {
        // Bin k means k whole cycles in these 1024 samples, so the sine closes on itself at the
        // window's edge.
        std::vector<float> x(1024);
        for (int i = 0; i < 1024; ++i)
            x[static_cast<std::size_t>(i)] = static_cast<float>(c.amplitude * std::sin(2 * std::numbers::pi * c.bin * i / 1024.0));
        float bins[512];
        ASSERT_TRUE(analyzer.analyse(x.data(), bins));
        // Bins hold the sine's peak amplitude, neither power nor decibels: 0.5 in gives 0.5 out.
        EXPECT_NEAR(bins[c.bin], c.amplitude, 1e-4) << c.bin;
        EXPECT_NEAR(bins[c.bin == 5 ? 6 : 5], 0.0, 1e-4) << c.bin; // no window: no leakage on a bin centre
    }
}

TEST(EngineErrors, CurlAndFfmpegFailuresMapToTheProgramsCodes)
{
    // Only a failed lookup or connection counts as no network; certificate, TLS, redirect and
    // protocol failures all share the code for a file that can't be opened.
    const struct {
        int curl;
        int code;
    } curl_cases[] = {
        {CURLE_OK, 0},
        {CURLE_COULDNT_RESOLVE_HOST, engine_error::k_no_network},
        {CURLE_COULDNT_CONNECT, engine_error::k_no_network},
        {CURLE_OPERATION_TIMEDOUT, engine_error::k_timeout},
        {CURLE_PEER_FAILED_VERIFICATION, engine_error::k_file_open},
        {CURLE_SSL_CONNECT_ERROR, engine_error::k_file_open},
        {CURLE_TOO_MANY_REDIRECTS, engine_error::k_file_open},
        {CURLE_UNSUPPORTED_PROTOCOL, engine_error::k_file_open},
    };
    for (const auto& c : curl_cases)
        EXPECT_EQ(engine_error_from_curl(c.curl), c.code) << c.curl;
}

TEST(Demuxer, IsNamedFromTheContentType)
{
    // Letter case and anything after the semicolon are ignored. A type that names no known audio
    // format gives an empty name.
    const struct {
        const char* type;
        const char* format;
    } cases[] = {
        {"audio/mpeg", "mp3"},       {"Audio/MPEG; charset=x", "mp3"}, {"audio/aacp", "aac"},
        {"audio/aac", "aac"},        {"application/ogg", "ogg"},       {"audio/ogg", "ogg"},
        {"audio/flac", "flac"},      {"video/x-ms-asf", "asf"},        {"audio/x-ms-wma", "asf"},
        {"text/html", ""},           {"", ""},                         {"application/octet-stream", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(demuxer_for_content_type(c.type), QByteArray(c.format)) << c.type;
}
