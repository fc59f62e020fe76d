// Pausing live radio and moving within what was kept of it, heard through the
// whole player: the station plays a rising tone whose pitch tells the moment of the
// broadcast it belongs to, so the capture says where playback is in the stream.

#include "engine_fixture.h"

#include <QFile>

#include <cmath>
#include <vector>

namespace {

// The station's tone: f(t) = k_base + k_rise · t Hz, t in seconds since its start.
constexpr double k_base = 200;
constexpr double k_rise = 150;

QString rising_tone()
{
    // The phase of a tone whose frequency rises linearly.
    return QStringLiteral("aevalsrc=sin(2*PI*(%1*t+%2*t*t))|sin(2*PI*(%1*t+%2*t*t)):s=44100")
        .arg(k_base)
        .arg(k_rise / 2);
}

// Broadcast time of the stretch of the capture from `from` (seconds) for `length`,
// read from its pitch: the zero crossings over the stretch, interpolated.
std::optional<double> broadcast_time(const std::vector<float>& mono, int rate, double from, double length)
{
    const auto first = static_cast<std::size_t>(from * rate);
    const auto last = std::min(mono.size(), first + static_cast<std::size_t>(length * rate));
    double first_cross = -1;
    double last_cross = -1;
    int crossings = 0;
    for (std::size_t i = first + 1; i < last; ++i) {
        if ((mono[i - 1] < 0) == (mono[i] < 0))
            continue;
        const double at = static_cast<double>(i - 1) + mono[i - 1] / (mono[i - 1] - mono[i]);
        if (first_cross < 0)
            first_cross = at;
        last_cross = at;
        ++crossings;
    }
    if (crossings < 4 || last_cross <= first_cross)
        return std::nullopt;
    const double frequency = (crossings - 1) / 2.0 / ((last_cross - first_cross) / rate);
    return (frequency - k_base) / k_rise;
}

std::vector<float> mono_of(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    const auto* s = reinterpret_cast<const float*>(bytes.constData());
    const std::size_t frames = static_cast<std::size_t>(bytes.size()) / (2 * sizeof(float));
    std::vector<float> mono(frames);
    for (std::size_t i = 0; i < frames; ++i)
        mono[i] = (s[2 * i] + s[2 * i + 1]) / 2;
    return mono;
}

// The stretches of sound in the capture (seconds), split where it is silent for
// longer than `gap`.
struct Stretch {
    double begin;
    double end;
};
std::vector<Stretch> sounding(const std::vector<float>& mono, int rate, double gap = 0.3)
{
    std::vector<Stretch> out;
    const std::size_t block = static_cast<std::size_t>(rate / 100); // 10 ms
    double quiet_since = -1;
    bool in_sound = false;
    for (std::size_t at = 0; at + block <= mono.size(); at += block) {
        double energy = 0;
        for (std::size_t i = at; i < at + block; ++i)
            energy += static_cast<double>(mono[i]) * mono[i];
        const double t = static_cast<double>(at) / rate;
        const bool loud = std::sqrt(energy / static_cast<double>(block)) > 0.01;
        if (loud) {
            if (!in_sound)
                out.push_back({t, t});
            in_sound = true;
            quiet_since = -1;
            out.back().end = t + 0.01;
        } else if (in_sound) {
            if (quiet_since < 0)
                quiet_since = t;
            if (t - quiet_since >= gap)
                in_sound = false;
        }
    }
    return out;
}

// The kinds of station whose past can be moved in, each as icecast serves it.
struct Kind {
    const char* name;
    const char* mount;
    QStringList codec;
};
const Kind k_kinds[] = {
    {"mp3", "/rising.mp3", {"-c:a", "libmp3lame", "-b:a", "128k", "-content_type", "audio/mpeg", "-f", "mp3"}},
    {"aac", "/rising.aac", {"-c:a", "aac", "-b:a", "128k", "-content_type", "audio/aac", "-f", "adts"}},
    {"ogg", "/rising.ogg", {"-c:a", "libvorbis", "-b:a", "128k", "-content_type", "application/ogg", "-f", "ogg"}},
};

struct PastStation : EngineFixture {
    IcecastServer icecast;
    QString url;
    QString mount;

    void start_station(const Kind& kind)
    {
        mount = QString::fromLatin1(kind.mount);
        ASSERT_TRUE(icecast.start());
        SourceSetup source{mount, kind.codec, 0, {}};
        source.input = rising_tone();
        ASSERT_TRUE(icecast.add_source(source));
        url = icecast.url(mount);
    }

    // The broadcast time heard over the last 0.2 s of the capture.
    std::optional<double> heard_now()
    {
        const std::vector<float> mono = mono_of(capture.path());
        const double end = static_cast<double>(mono.size()) / rate;
        return broadcast_time(mono, rate, end - 0.2, 0.2);
    }
};

struct PastPlayback : PastStation, ::testing::WithParamInterface<Kind> {
    void SetUp() override { start_station(GetParam()); }
};

struct PastPlaybackMp3 : PastStation {
    void SetUp() override { start_station(k_kinds[0]); }
};

} // namespace

TEST_P(PastPlayback, AfterAPauseTheSoundGoesOnExactlyWhereItWasHeldAndLiveIsTheSameDistanceAhead)
{
    choose(url);
    ASSERT_TRUE(wait_started());
    ASSERT_TRUE(wait_until([&] { return controller->past().kept && controller->past().movable; }, 5000));
    pump_events(3000);

    controller->pause_playback();
    EXPECT_TRUE(controller->paused());
    pump_events(4000);
    EXPECT_TRUE(shared().status.startsWith(QStringLiteral("Пауза \u221200:0"))) << shared().status.toStdString();
    const PastView held = controller->past();
    EXPECT_TRUE(held.paused);
    EXPECT_NEAR(held.behind_ms, 4000, 700);

    controller->resume_playback();
    pump_events(2500);
    EXPECT_TRUE(shared().status.startsWith(QStringLiteral("\u221200:0"))) << shared().status.toStdString();

    const std::vector<float> mono = mono_of(capture.path());
    const std::vector<Stretch> parts = sounding(mono, rate);
    ASSERT_GE(parts.size(), 2u) << "no pause in the capture";
    const Stretch& before = parts[parts.size() - 2];
    const Stretch& after = parts.back();
    EXPECT_NEAR(after.begin - before.end, 4.0, 0.6) << "the pause's silence";
    const auto end_of_before = broadcast_time(mono, rate, before.end - 0.15, 0.15);
    const auto start_of_after = broadcast_time(mono, rate, after.begin + 0.01, 0.15);
    ASSERT_TRUE(end_of_before && start_of_after);
    // Windows of 0.15 s on either side: their middles lie 0.15 s apart in the stream.
    EXPECT_NEAR(*start_of_after - *end_of_before, 0.15, 0.1) << "gap or repeat across the pause";

    // Live is where playback would be had it never been held.
    const auto behind = heard_now();
    ASSERT_TRUE(controller->go_live().has_value());
    pump_events(1500);
    const auto live = heard_now();
    ASSERT_TRUE(behind && live);
    EXPECT_NEAR(*live - *behind, 4.0 + 1.5, 0.8);
    EXPECT_LT(controller->past().behind_ms, 1000);
    EXPECT_FALSE(shared().status.startsWith(QStringLiteral("\u2212")));
}

TEST_P(PastPlayback, BackToTheStartOfTheSongPlaysItFromWhereItsTitleWasAnnounced)
{
    choose(url);
    ASSERT_TRUE(wait_started());
    QSignalSpy titles(controller.get(), &PlayerController::title_changed);
    pump_events(2000);
    EXPECT_FALSE(controller->past().title_start) << "the song playing at the start began before it";
    EXPECT_FALSE(controller->go_to_title_start().has_value());

    ASSERT_TRUE(icecast.set_title(mount, QStringLiteral("Artist - Song")));
    ASSERT_TRUE(wait_until([&] { return shared().trec_name == QStringLiteral("Artist - Song"); }, 15000));
    // The first sound of the song (an Ogg station may fall silent for a moment
    // where its next song's stream begins).
    std::optional<double> at_title;
    ASSERT_TRUE(wait_until([&] { return (at_title = heard_now()).has_value(); }, 5000));
    pump_events(3000);
    ASSERT_TRUE(controller->past().title_start);
    const std::size_t before_move = mono_of(capture.path()).size();
    ASSERT_TRUE(controller->go_to_title_start().has_value());
    pump_events(300);
    std::optional<double> back;
    ASSERT_TRUE(wait_until([&] { return (back = heard_now()).has_value(); }, 5000));
    EXPECT_NEAR(*back, *at_title + 0.3, 0.7) << "not from the song's first frame";
    EXPECT_EQ(shared().trec_name, QStringLiteral("Artist - Song"));

    // The first frame is heard as it sounded the first time: whatever silence the
    // move left, the sound after it begins at full strength, not with a decoder
    // warming up (silence, then a swell, where the frames before were never read).
    const std::vector<float> mono = mono_of(capture.path());
    const std::size_t quiet_run = rate / 2000; // 0.5 ms of nothing
    std::size_t at = before_move;
    std::size_t run = 0;
    for (; at < mono.size() && run < quiet_run; ++at)
        run = std::fabs(mono[at]) < 1e-4f ? run + 1 : 0;
    if (run >= quiet_run) {
        while (at < mono.size() && std::fabs(mono[at]) < 1e-4f)
            ++at;
        auto peak = [&](std::size_t from, std::size_t length) {
            float p = 0;
            for (std::size_t i = from; i < std::min(mono.size(), from + length); ++i)
                p = std::max(p, std::fabs(mono[i]));
            return p;
        };
        const std::size_t five_ms = rate / 200;
        const float steady = peak(at + rate / 10, rate / 20);
        ASSERT_GT(steady, 0.1f);
        EXPECT_GT(peak(at, five_ms), steady / 2) << "the sound after the move swells in from silence";
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, PastPlayback, ::testing::ValuesIn(k_kinds),
                         [](const ::testing::TestParamInfo<Kind>& kind) { return std::string(kind.param.name); });

TEST_F(PastPlaybackMp3, StopLetsGoOfThePast)
{
    choose(url);
    ASSERT_TRUE(wait_started());
    ASSERT_TRUE(wait_until([&] { return controller->past().kept; }, 5000));
    controller->stop_playback();
    EXPECT_FALSE(controller->past().kept);
    controller->pause_playback();
    EXPECT_FALSE(controller->paused()) << "nothing to hold once stopped";
}

namespace {

// The player with nothing kept, as the cost of the past is measured against.
struct NothingKept {
    NothingKept() { qputenv("ONDARI_PAST_MINUTES", "0"); }
    ~NothingKept() { qunsetenv("ONDARI_PAST_MINUTES"); }
};
struct PlaybackWithoutPast : NothingKept, PastPlaybackMp3 {};

} // namespace

TEST_F(PlaybackWithoutPast, NothingIsKeptAndPauseDoesNothing)
{
    choose(url);
    ASSERT_TRUE(wait_started());
    EXPECT_FALSE(controller->past().kept);
    controller->pause_playback();
    EXPECT_FALSE(controller->paused());
    EXPECT_FALSE(controller->go_live().has_value());
}
