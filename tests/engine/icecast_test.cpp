#include "engine_fixture.h"

#include <QFile>

namespace {

struct Mount {
    const char* name;
    const char* mount;
    int frequency;
    QStringList codec;
    QStringList metadata;
    const char* title_set; // through Icecast's admin interface; nullptr: from the source's comments
    const char* title_seen; // made safe for file names
};

const Mount mounts[] = {
    {"mp3", "/tone.mp3", 440, {"-ac", "2", "-c:a", "libmp3lame", "-b:a", "128k", "-content_type", "audio/mpeg", "-f", "mp3"},
     {}, "Исполнитель - Песня", "Исполнитель - Песня"},
    {"vorbis", "/tone.ogg", 660, {"-ac", "2", "-c:a", "libvorbis", "-b:a", "96k", "-content_type", "application/ogg", "-f", "ogg"},
     {}, "Ogg Artist - Ogg Song", "Ogg Artist - Ogg Song"},
    {"aac", "/tone.aac", 1000, {"-ac", "2", "-c:a", "aac", "-b:a", "64k", "-content_type", "audio/aac", "-f", "adts"},
     {}, "AAC: Artist - Song", "AAC_ Artist - Song"},
    {"opus", "/tone.opus", 880, {"-ac", "2", "-c:a", "libopus", "-b:a", "64k", "-content_type", "audio/ogg", "-f", "ogg"},
     {"-metadata:s:a:0", "ARTIST=Opus Artist", "-metadata:s:a:0", "TITLE=Opus Song"}, nullptr,
     "Opus Artist - Opus Song"},
};

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const Mount& m, std::ostream* os)
{
    *os << m.name;
}

struct IcecastPlays : EngineFixture, ::testing::WithParamInterface<Mount> {};

} // namespace

TEST_P(IcecastPlays, TheToneAndTheTitleComeThrough)
{
    const Mount& m = GetParam();
    IcecastServer icecast({QString::fromLatin1(m.mount)});
    ASSERT_TRUE(icecast.start());
    ASSERT_TRUE(icecast.add_source({QString::fromLatin1(m.mount), m.codec, m.frequency, m.metadata}));
    if (m.title_set) {
        ASSERT_TRUE(icecast.set_title(QString::fromLatin1(m.mount), QString::fromUtf8(m.title_set)));
    }

    choose(icecast.url(QString::fromLatin1(m.mount)), QStringLiteral("Лёд"));
    ASSERT_TRUE(wait_started()) << shared().status.toStdString();
    EXPECT_EQ(opened->count(), 1);
    EXPECT_TRUE(tone_plays(m.frequency));
    // The title comes when playback reaches it (Icecast's burst runs seconds behind).
    const QString title = QString::fromUtf8(m.title_seen);
    EXPECT_TRUE(wait_until([&] { return shared().trec_name == title; }, 15000)) << shared().trec_name.toStdString();
    // The status line shows the title as the station sent it.
    const QString sent = m.title_set ? QString::fromUtf8(m.title_set) : title;
    EXPECT_EQ(shared().status, QStringLiteral("Станция-Лёд (%1)").arg(sent));
    float bins[512];
    EXPECT_TRUE(controller->read_spectrum(bins));
    controller->stop_playback();
    EXPECT_FALSE(controller->read_spectrum(bins));
    EXPECT_EQ(shared().status, QStringLiteral("Проигрывание остановлено"));
}

INSTANTIATE_TEST_SUITE_P(Mounts, IcecastPlays, ::testing::ValuesIn(mounts),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(EngineFixture, AStationChosenWithin200MsOfAnotherSupersedesItUnconnected)
{
    IcecastServer icecast;
    ASSERT_TRUE(icecast.start());
    const QStringList mp3{"-ac", "2", "-c:a", "libmp3lame", "-b:a", "128k", "-content_type", "audio/mpeg", "-f", "mp3"};
    ASSERT_TRUE(icecast.add_source({QStringLiteral("/first.mp3"), mp3, 440, {}}));
    ASSERT_TRUE(icecast.add_source({QStringLiteral("/second.mp3"), mp3, 880, {}}));
    choose(icecast.url(QStringLiteral("/first.mp3")));
    ASSERT_TRUE(wait_started());
    choose(icecast.url(QStringLiteral("/second.mp3")));
    choose(icecast.url(QStringLiteral("/first.mp3")));
    ASSERT_TRUE(wait_until([&] { return started->count() == 2; }));
    EXPECT_TRUE(tone_plays(440));
    // Icecast logs a listener when it leaves.
    controller.reset();
    engine.reset();
    ASSERT_TRUE(wait_until([&] { return icecast.requests_for(QStringLiteral("/first.mp3")) == 2; }));
    EXPECT_EQ(icecast.requests_for(QStringLiteral("/second.mp3")), 0);
}
