#include "engine_fixture.h"

#include "playback/stream_title.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cmath>

// A segmented station of hls_server.py: title k plays FREQUENCIES[k % 3], so the
// sound tells which title is heard, and when.
namespace {

constexpr int frequencies[] = {600, 1000, 1500};

const QString& data_dir()
{
    static QTemporaryDir dir;
    static const bool made = [] {
        for (const int f : frequencies)
            if (!make_tone_file(dir.filePath(QStringLiteral("tone-%1.aac").arg(f)), f, 30,
                                {"-ac", "2", "-c:a", "aac", "-b:a", "128k", "-f", "adts"}))
                return false;
        return true;
    }();
    static const QString path = made ? dir.path() : QString();
    return path;
}

QString expected_title(int k)
{
    return QStringLiteral("Исполнитель %1 - Песня «%1»").arg(k);
}

struct Seen {
    double at; // seconds of the capture when it was shown
    QString title;
    QString status;
};

struct SegmentedStation : EngineFixture {
    ScriptedServer server{data_dir(), false, QStringLiteral("hls_server.py")};

    void SetUp() override
    {
        ASSERT_FALSE(data_dir().isEmpty());
        ASSERT_TRUE(server.start());
    }

    // Plays for `seconds` and notes each title as it is shown.
    std::vector<Seen> watch(double seconds)
    {
        std::vector<Seen> seen;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < seconds * 1000) {
            pump_events(5);
            const QString title = shared().trec_name;
            if (!title.isEmpty() && (seen.empty() || seen.back().title != title))
                seen.push_back({capture.seconds(rate), title, shared().status});
        }
        return seen;
    }

    // Which of the titles' tones is heard around `at` (by 100 ms windows), or -1.
    int tone_at(double at)
    {
        int best = -1;
        double level = 0.05;
        for (int i = 0; i < 3; ++i) {
            const double l = capture.tone_level_between(rate, frequencies[i], at - 0.05, at + 0.05);
            if (l > level) {
                level = l;
                best = i;
            }
        }
        return best;
    }

    // Where the sound turns to the tone of `index`, searched near `around`.
    std::optional<double> tone_starts(int index, double around)
    {
        const double step = 0.01;
        for (double t = std::max(0.1, around - 2.0); t < around + 2.0; t += step)
            if (tone_at(t - 0.06) != index && tone_at(t + 0.06) == index)
                return t;
        return std::nullopt;
    }
};

int title_number(const QString& title)
{
    const qsizetype space = title.indexOf(u' ');
    const qsizetype dash = title.indexOf(QStringLiteral(" - "));
    return space < 0 || dash < 0 ? -1 : title.mid(space + 1, dash - space - 1).toInt();
}

} // namespace

TEST_F(SegmentedStation, EachCarrierShowsItsTitlesWhenTheyAreHeard)
{
    // Packed audio through a master playlist that also lists a video variant.
    for (const char* path : {"/packed/master.m3u8", "/ts/live.m3u8", "/fmp4/live.m3u8"}) {
        SCOPED_TRACE(path);
        QSignalSpy parts(controller.get(), &PlayerController::title_parts_changed);
        const auto starts = started->count();
        choose(server.url(QString::fromLatin1(path)), QStringLiteral("Сегменты"));
        ASSERT_TRUE(wait_until([&] { return started->count() > starts; }, 15000)) << shared().status.toStdString();
        const std::vector<Seen> seen = watch(14);
        ASSERT_GE(seen.size(), 4u);
        for (std::size_t i = 0; i < seen.size(); ++i) {
            const int k = title_number(seen[i].title);
            EXPECT_EQ(seen[i].title, expected_title(k));
            EXPECT_EQ(seen[i].status, QStringLiteral("Станция-Сегменты (%1)").arg(expected_title(k)));
            if (i == 0)
                continue;
            // One title after the other, none twice: a repeated tag is no change.
            EXPECT_EQ(k, title_number(seen[i - 1].title) + 1) << seen[i].title.toStdString();
            const std::optional<double> heard = tone_starts(k % 3, seen[i].at);
            ASSERT_TRUE(heard.has_value()) << "no tone change near title " << k;
            EXPECT_LT(std::abs(*heard - seen[i].at), 0.5)
                << "title " << k << " shown at " << seen[i].at << " s, heard at " << *heard << " s";
        }
        // The desktop gets the artist and the song from their own frames.
        ASSERT_FALSE(parts.isEmpty());
        const auto last = parts.last();
        const int k = title_number(last.at(0).toString());
        const TitleParts p = last.at(1).value<TitleParts>();
        EXPECT_EQ(p.artist, QStringLiteral("Исполнитель %1").arg(k));
        EXPECT_EQ(p.song, QStringLiteral("Песня «%1»").arg(k));
    }
}

// Tuned in, a live station sounds on from its first second: the next segment is
// in hand while the first one plays, so the wait for the one after is never heard.
TEST_F(SegmentedStation, ALiveStationSoundsOnWithoutAGapFromItsFirstSecond)
{
    for (const char* path : {"/packed/live.m3u8", "/ts/live.m3u8", "/fmp4/live.m3u8"}) {
        SCOPED_TRACE(path);
        const auto starts = started->count();
        choose(server.url(QString::fromLatin1(path)));
        ASSERT_TRUE(wait_until([&] { return started->count() > starts; }, 15000)) << shared().status.toStdString();
        const double from = capture.seconds(rate);
        // Three segments' time and more: the second wait for a new one is past.
        ASSERT_TRUE(wait_until([&] { return capture.seconds(rate) >= from + 8.0; }, 20000));
        for (double t = from + 0.5; t + 0.25 < from + 8.0; t += 0.25) {
            // Added up: a quarter second where one title's tone gives way to the next.
            double level = 0;
            for (const int f : frequencies)
                level += capture.tone_level_between(rate, f, t, t + 0.25);
            ASSERT_GT(level, 0.05) << "silence at " << t - from << " s after the start";
        }
    }
}

TEST_F(SegmentedStation, HostileSegmentsNeitherStopTheSoundNorTheTitles)
{
    for (const char* spoil : {"big-tag", "tag-past", "lying-frames", "pes-length", "emsg-0", "emsg-max"}) {
        SCOPED_TRACE(spoil);
        const auto starts = started->count();
        const auto stops = stopped->count();
        choose(server.url(QStringLiteral("/hostile/%1/live.m3u8").arg(QLatin1String(spoil))));
        ASSERT_TRUE(wait_until([&] { return started->count() > starts; }, 15000)) << shared().status.toStdString();
        const double from = capture.seconds(rate);
        const std::vector<Seen> seen = watch(9);
        EXPECT_EQ(stopped->count(), stops) << shared().status.toStdString();
        // The sound goes on past every spoilt segment. One that takes long to fetch
        // (a 10 MB tag) may leave a short dry spell: most of the time, and the end,
        // have sound.
        const double to = capture.seconds(rate);
        int windows = 0, sounding = 0;
        for (double t = from + 0.5; t + 0.25 < to; t += 0.25, ++windows)
            sounding += capture.tone_level_between(rate, frequencies[0], t, t + 0.25)
                                + capture.tone_level_between(rate, frequencies[1], t, t + 0.25)
                                + capture.tone_level_between(rate, frequencies[2], t, t + 0.25)
                            > 0.05;
        EXPECT_GE(sounding, windows * 6 / 10) << sounding << " of " << windows << " quarter seconds sound";
        EXPECT_GT(capture.tone_level_between(rate, frequencies[0], to - 1.5, to)
                      + capture.tone_level_between(rate, frequencies[1], to - 1.5, to)
                      + capture.tone_level_between(rate, frequencies[2], to - 1.5, to),
                  0.05);
        EXPECT_GE(seen.size(), 2u);
    }
}
