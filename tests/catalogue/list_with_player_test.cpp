/*
 * Drives a StationListWindow and a real PlayerController over a test engine, from mouse double
 * clicks to the chosen link and the value kept in setting.ini. Each test has two runs on one data
 * folder: the first window plays a station and is destroyed, then a second one must resume that
 * station while it is being constructed. The shared values are reset in between, so what the
 * second run knows comes from the files.
 */
#include "catalogue_ui_support.h"

#include "playback/audio_engine.h"
#include "playback/player_controller.h"
#include "playback/playlist_fetcher.h"
#include "shell/settings_file.h"

#include <QSignalSpy>
#include <gtest/gtest.h>


namespace {

// The 128 link is first both in the field and in byte order ("1" before "6"), and it is the one
// expected to play.
const char* const k_rock_x =
    "<1>Rock<2>Radio X<3>Pakvel StuDio<4><128Кбит&http://a.example/x><64Кбит&http://a.example/y><5>t<6>";

// The shared values as a new run of the program on the same data folder finds them.
void start_again_in(const TempDataFolder& data)
{
    // The reset goes first so that the paths assigned after it stand. All three must be set before
    // the next player and window are built, because resuming happens during construction.
    reset_shared();
    shared().begin_link = data.path();
    shared().setting_link = data.file(QStringLiteral("setting.ini"));
    shared().pls_link = data.file(QStringLiteral("default.pls"));
}

} // namespace

// The real player controller behind the list: a double click plays the station and
// the controller remembers it; the next start plays it again.
TEST(ListWithPlayer, PlaysRemembersAndPlaysAgainAtTheNextStart)
{
    // Locals are destroyed in reverse order, so the folder and the prompter outlive every player
    // and window declared after them.
    TempDataFolder data;
    FakePrompter prompter;
    data.write(QStringLiteral("default.pls"), catalogue_bytes({k_rock_x}));
    // Four parts joined by "|": folder, station, the whole links field and the row text, which
    // here equals the station name.
    const QString remembered = u("Rock|Radio X|<128Кбит&http://a.example/x><64Кбит&http://a.example/y>|Radio X");
    {
        auto engine = std::make_shared<NotingEngine>();
        PlayerController player(engine, std::make_unique<NoPlaylists>());
        StationListWindow window(&player);
        QSignalSpy started(&window, &StationListWindow::playback_started);
        QSignalSpy stopped(&window, &StationListWindow::playback_stopped);
        QSignalSpy volume(&window, &StationListWindow::volume_level);
        QSignalSpy opened(&window, &StationListWindow::stream_opened);

        // The first double click opens the only folder, in row 0. The second lands on row 1 of the
        // opened folder, which is the station, so the two clicks cannot be swapped.
        QTest::mouseDClick(window.table()->viewport(), Qt::LeftButton, {}, row_centre(window, 0));
        QTest::mouseDClick(window.table()->viewport(), Qt::LeftButton, {}, row_centre(window, 1));
        EXPECT_EQ(engine->frees, 1);
        EXPECT_EQ(shared().link_rec, u("http://a.example/x"));
        EXPECT_EQ(shared().status, u("Подключаюсь к Radio X"));
        EXPECT_EQ(SettingsFile::read_text(keys::k_last_station), remembered);

        window.set_volume_percent(35);
        // The volume is stored as a fraction of one: 35 percent becomes the text 0.35.
        EXPECT_EQ(SettingsFile::read_text(keys::k_sound_volume), u("0.35"));
        window.stop_playback();
        EXPECT_EQ(stopped.count(), 1);
        window.set_eq_band(u("5|1000"));
        EXPECT_EQ(engine->bands, std::vector<QString>{u("5|1000")});

        // Emitting the controller's signals by hand tests the wiring alone: the window must pass
        // each one on as its own. The count of 1 for playback_started also shows that the double
        // clicks did not emit it.
        emit player.playback_started();
        emit player.volume_level(40);
        emit player.stream_opened();
        EXPECT_EQ(started.count(), 1);
        ASSERT_EQ(volume.count(), 1);
        EXPECT_EQ(volume[0][0].toInt(), 40);
        EXPECT_EQ(opened.count(), 1);
    }

    start_again_in(data);
    auto engine = std::make_shared<NotingEngine>();
    PlayerController player(engine, std::make_unique<NoPlaylists>());
    StationListWindow window(&player);
    // This engine is new, so its single free belongs to the second run: playback began with no
    // click at all.
    EXPECT_EQ(engine->frees, 1);
    EXPECT_EQ(shared().link_rec, u("http://a.example/x"));
    EXPECT_EQ(shared().folder_open, u("Rock"));
    EXPECT_EQ(window.table()->selected_row(), 0);
    // The prompter lives through both runs, so this covers the first one too.
    EXPECT_TRUE(prompter.shown.empty());
}

// A station named with a megabyte of text is still played again at the next start:
// what is remembered fits what a read returns.
TEST(ListWithPlayer, AStationWithAHugeNameIsPlayedAgain)
{
    TempDataFolder data;
    FakePrompter prompter;
    // 1 << 20 is 1,048,576 letters, far more than a remembered value may hold, so the name has to
    // give way to the links.
    const QByteArray name(1 << 20, 'N');
    data.write(QStringLiteral("default.pls"),
               "<1>Rock<2>" + name + "<3>a<4><128&http://a.example/x><64&http://a.example/y><5>t<6>\r\n");
    {
        auto engine = std::make_shared<NotingEngine>();
        PlayerController player(engine, std::make_unique<NoPlaylists>());
        StationListWindow window(&player);
        QTest::mouseDClick(window.table()->viewport(), Qt::LeftButton, {}, row_centre(window, 0));
        QTest::mouseDClick(window.table()->viewport(), Qt::LeftButton, {}, row_centre(window, 1));
        EXPECT_EQ(shared().link_rec, u("http://a.example/x"));
        EXPECT_LE(SettingsFile::read_text(keys::k_last_station).size(), 2047);
        // A small file shows that the value was cut before it was written, not merely shortened
        // when read back.
        EXPECT_LT(data.read(QStringLiteral("setting.ini")).size(), 4096);
    }

    start_again_in(data);
    auto engine = std::make_shared<NotingEngine>();
    PlayerController player(engine, std::make_unique<NoPlaylists>());
    StationListWindow window(&player);
    EXPECT_EQ(engine->frees, 1);
    EXPECT_EQ(shared().link_rec, u("http://a.example/x"));
    EXPECT_EQ(shared().folder_open, u("Rock"));
    // The remembered name is a cut one, so it can only be compared as a beginning. An empty text
    // would pass as well; the link check above is what proves that the right station plays.
    EXPECT_TRUE(QString::fromLatin1(name).startsWith(shared().link_station));
}
