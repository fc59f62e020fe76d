/*
 * Drives the whole player over D-Bus as a desktop's media controls would, and compares what comes
 * back with the player's own windows and settings. The fixture points ONDARI_HOME at a temporary
 * folder and turns the logo off; a test then calls start(), puts a station into shared() and sends
 * Play through the bus client. Stations are served by loopback servers, so a Play runs the real
 * stream path, and results that take time are polled with wait_until. Properties are read back on
 * request, while announced changes and seeks pile up in client_.changes and client_.seeks, which a
 * test clears before the step it wants to observe. The last two tests do without the fixture and
 * run the player where no session bus exists.
 */
#include "bus_client.h"
#include "core/text_format.h"

#include "app/main_window.h"
#include "catalogue/station_list_window.h"
#include "engine/loopback.h"
#include "playback/control_window.h"
#include "playback/player_controller.h"
#include "shell/mpris_service.h"
#include "shell/settings_file.h"
#include "test_support.h"
#include "ui/led_ladder.h"

#include <QDBusObjectPath>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

#include <csignal>

namespace {

// Output options in ffmpeg's form: stereo MP3 at 128 kbit/s, with the content type given for the
// Icecast mount because the stream itself does not carry one.
const QStringList mp3 = {"-ac", "2", "-c:a", "libmp3lame", "-b:a", "128k", "-content_type", "audio/mpeg", "-f", "mp3"};

// The whole program in this process, on the private bus, with a fresh data folder.
class DesktopControls : public ::testing::Test {
protected:
    // The variable comes before the settings write, so that the write goes to the temporary
    // folder. The window is not made here: a test may still change settings first.
    void SetUp() override
    {
        REQUIRE_PRIVATE_BUS();
        qputenv("ONDARI_HOME", data_.path().toUtf8());
        SettingsFile::write_text(keys::k_logo_show, QStringLiteral("0"));
    }
    // The environment belongs to the whole process, so the variable is removed before other tests
    // run in it.
    void TearDown() override { qunsetenv("ONDARI_HOME"); }

    // The station as a row of the list leaves it chosen; the desktop's Play then
    // plays it.
    static void choose_station(const QString& url)
    {
        shared().link_station = QStringLiteral("Лёд");
        // The address is wrapped the way a list row holds it: after the number and the ampersand,
        // up to the closing bracket.
        shared().link_url_end = QStringLiteral("<128&%1>").arg(url);
    }
    // Kept apart from SetUp because settings have to be in place before the window starts; the
    // logo test turns the logo back on and then calls this.
    void start()
    {
        main_ = std::make_unique<MainWindow>();
        main_->start();
    }
    // Asks through the bus client, not the service object, so the tests see the state a desktop
    // would see.
    QString status() const { return client_.player_property("PlaybackStatus").toString(); }

    // Members are destroyed in reverse order: the client first, then the window, and the folder
    // last, so a closing window still has its data folder.
    TempDataFolder data_;
    std::unique_ptr<MainWindow> main_;
    BusClient client_;
};

} // namespace

TEST_F(DesktopControls, ThePlayerIsOnTheBusAsADesktopExpects)
{
    start();
    // An assertion that ends the test: without the name on the bus all the property reads below
    // would fail for the same reason.
    ASSERT_TRUE(client_.has_name(QStringLiteral("org.mpris.MediaPlayer2.ondari")));
    const QString root = QStringLiteral("org.mpris.MediaPlayer2");
    EXPECT_EQ(client_.property(root, QStringLiteral("Identity")).toString(), QStringLiteral("Ondari"));
    EXPECT_EQ(client_.property(root, QStringLiteral("DesktopEntry")).toString(), QStringLiteral("ondari"));
    EXPECT_TRUE(client_.property(root, QStringLiteral("CanQuit")).toBool());
    EXPECT_TRUE(client_.property(root, QStringLiteral("CanRaise")).toBool());
    // Nothing plays: nothing before or after it and no place to seek to.
    EXPECT_FALSE(client_.player_property("CanGoNext").toBool());
    EXPECT_FALSE(client_.player_property("CanGoPrevious").toBool());
    EXPECT_FALSE(client_.player_property("CanSeek").toBool());
    EXPECT_TRUE(client_.player_property("CanPlay").toBool());
    EXPECT_EQ(status(), QStringLiteral("Stopped"));
    // Nothing chosen yet: the track is "no track", as the interface spells it.
    EXPECT_EQ(client_.metadata().value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path(),
              QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"));

    // The player that ends gives the name back.
    main_.reset();
    // The window's destruction has to release the name by itself; nothing here asks for it.
    EXPECT_TRUE(wait_until([&] { return !client_.has_name(QStringLiteral("org.mpris.MediaPlayer2.ondari")); }));
}

// Walks through Stopped, Playing, Stopped, Playing, then Paused and Playing twice, and Stopped
// again. One call makes each step, and its status is awaited before the next call, so no call can
// be judged by the state of the one before.
TEST_F(DesktopControls, PlaysStopsAndTogglesTheLoopbackStation)
{
    IcecastServer icecast({QStringLiteral("/desk.mp3")});
    ASSERT_TRUE(icecast.start());
    ASSERT_TRUE(icecast.add_source({QStringLiteral("/desk.mp3"), mp3, 440, {}}));
    const QString url = icecast.url(QStringLiteral("/desk.mp3"));
    start();
    choose_station(url);
    client_.player_call("Play");

    // Connecting and buffering take time, hence the long limit. The player's status text is
    // printed on failure to show how far it got.
    ASSERT_TRUE(wait_until([&] { return status() == QStringLiteral("Playing"); }, 20000)) << shared().status.toStdString();
    EXPECT_TRUE(wait_until([&] { return !client_.changes.empty(); }));
    // The newest signal is the one read, so the last thing announced on the way to playing has to
    // carry the Playing status.
    EXPECT_EQ(client_.changes.back().value(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Playing"));
    QVariantMap data = client_.metadata();
    EXPECT_EQ(data.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("Лёд")) << "no title yet: the station";
    EXPECT_EQ(data.value(QStringLiteral("xesam:album")).toString(), QStringLiteral("Лёд"));
    EXPECT_EQ(data.value(QStringLiteral("xesam:url")).toString(), url);
    // The cover has to be a file URL, not a bare path; which picture it names is left open.
    EXPECT_TRUE(data.value(QStringLiteral("mpris:artUrl")).toString().startsWith(QStringLiteral("file://")));

    // Without this the signals from Play would satisfy the wait for a change after Stop at once,
    // and the newest of them says Playing.
    client_.changes.clear();
    client_.player_call("Stop");
    EXPECT_TRUE(wait_until([&] { return status() == QStringLiteral("Stopped"); }));
    // The stop came from the bus, yet the control window has to leave its playing look too.
    EXPECT_FALSE(main_->control_window()->playing_look());
    ASSERT_TRUE(wait_until([&] { return !client_.changes.empty(); }));
    EXPECT_EQ(client_.changes.back().value(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Stopped"));

    // Play-pause plays the station again; then it holds live radio and lets it go
    // on, as Pause and Play do, and the station stays connected meanwhile.
    client_.player_call("PlayPause");
    // Checked with no wait: the window looks like playing from the moment of the command, while
    // the Playing status is given up to 20 seconds to follow.
    EXPECT_TRUE(main_->control_window()->playing_look());
    EXPECT_TRUE(wait_until([&] { return status() == QStringLiteral("Playing"); }, 20000));
    // Polled apart from the status, because Playing alone does not promise that there is something
    // to hold: a station waiting to reconnect reports Playing as well. The next PlayPause has to
    // act as a pause.
    EXPECT_TRUE(wait_until([&] { return client_.player_property("CanPause").toBool(); }));
    client_.player_call("PlayPause");
    EXPECT_TRUE(wait_until([&] { return status() == QStringLiteral("Paused"); }));
    EXPECT_TRUE(main_->control_window()->playing_look()) << "a pause is no stop";
    client_.player_call("PlayPause");
    EXPECT_TRUE(wait_until([&] { return status() == QStringLiteral("Playing"); }));
    client_.player_call("Pause");
    EXPECT_TRUE(wait_until([&] { return status() == QStringLiteral("Paused"); }));
    client_.player_call("Play");
    EXPECT_TRUE(wait_until([&] { return status() == QStringLiteral("Playing"); }));
    client_.player_call("Stop");
    EXPECT_TRUE(wait_until([&] { return status() == QStringLiteral("Stopped"); }));
    // A stopped station has nothing to hold, so the offer to pause goes away with it.
    EXPECT_FALSE(client_.player_property("CanPause").toBool());
}

TEST_F(DesktopControls, SeekPreviousAndNextMoveWithinWhatWasKeptOfTheStation)
{
    IcecastServer icecast({QStringLiteral("/desk.mp3")});
    ASSERT_TRUE(icecast.start());
    ASSERT_TRUE(icecast.add_source({QStringLiteral("/desk.mp3"), mp3, 440, {}}));
    start();
    choose_station(icecast.url(QStringLiteral("/desk.mp3")));
    client_.player_call("Play");
    ASSERT_TRUE(wait_until([&] { return status() == QStringLiteral("Playing"); }, 20000));
    // Seeking needs some kept audio, so it is polled for after Playing and not expected together
    // with it.
    ASSERT_TRUE(wait_until([&] { return client_.player_property("CanSeek").toBool(); }));
    EXPECT_FALSE(client_.player_property("CanGoPrevious").toBool()) << "the song began before the station was tuned";
    // The condition is never true, so this simply lets three seconds pass.
    wait_until([] { return false; }, 3000);
    const qlonglong playing = client_.player_property("Position").toLongLong();
    // MPRIS positions are in microseconds. Three seconds of waiting have to bring at least
    // 2'000'000, two seconds, which leaves one second for a slow start.
    EXPECT_GT(playing, 2'000'000);

    client_.player_call("Pause");
    ASSERT_TRUE(wait_until([&] { return status() == QStringLiteral("Paused"); }));
    const qlonglong held = client_.player_property("Position").toLongLong();
    wait_until([] { return false; }, 2000);
    // A position that kept running would be 2'000'000 further after this wait, far outside the
    // 300'000 allowed.
    EXPECT_NEAR(client_.player_property("Position").toLongLong(), held, 300'000) << "a held position stays";
    // The station goes on while playback is held, so live audio gathers ahead of the held position
    // and there is something to go forward to.
    EXPECT_TRUE(wait_until([&] { return client_.player_property("CanGoNext").toBool(); }));
    client_.player_call("Play");
    ASSERT_TRUE(wait_until([&] { return status() == QStringLiteral("Playing"); }));

    // Two seconds back: the position moves back and desktops are told where to.
    const qlonglong before = client_.player_property("Position").toLongLong();
    // Seek takes an offset from the current position, unlike SetPosition below. The explicit
    // qlonglong matters: QtDBus sends it as a 64-bit integer, as the interface demands, where a
    // plain int would go out as a 32-bit one.
    client_.call(QString::fromLatin1(BusClient::player_interface), QStringLiteral("Seek"), {qlonglong{-2'000'000}});
    ASSERT_TRUE(wait_until([&] { return !client_.seeks.empty(); }));
    // With 5'000'000 read before the call, the seek may land from 2'400'000 to 3'600'000. The
    // margin covers the playing that goes on between the read and the seek.
    EXPECT_NEAR(client_.seeks.back(), before - 2'000'000, 600'000);

    // A position for a track that no longer plays is ignored; one for this track is taken.
    const QDBusObjectPath track = client_.metadata().value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>();
    // The seek above is dropped from the list so that the count below covers just the two
    // SetPosition calls.
    client_.seeks.clear();
    client_.call(QString::fromLatin1(BusClient::player_interface), QStringLiteral("SetPosition"),
                 {QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/ondari/track/0"))), qlonglong{0}});
    client_.call(QString::fromLatin1(BusClient::player_interface), QStringLiteral("SetPosition"),
                 {QVariant::fromValue(track), qlonglong{500'000}});
    ASSERT_TRUE(wait_until([&] { return !client_.seeks.empty(); }));
    // The call with the foreign track goes out first, so had it been obeyed, its seek would be in
    // the list by now and the count would be 2.
    EXPECT_EQ(client_.seeks.size(), 1u);
    // The margin runs from -100'000 to 1'100'000 and so includes position 0; it is the count above
    // that tells the two calls apart.
    EXPECT_NEAR(client_.seeks.back(), 500'000, 600'000);

    // Next is the live edge.
    client_.player_call("Next");
    // At the live edge nothing lies ahead, so CanGoNext has to turn false, within three seconds
    // here.
    EXPECT_TRUE(wait_until([&] { return !client_.player_property("CanGoNext").toBool(); }, 3000));

    // Previous is the start of a song the player saw begin.
    ASSERT_TRUE(icecast.set_title(QStringLiteral("/desk.mp3"), QStringLiteral("Исполнитель - Песня")));
    // The new title marks a song start inside the kept audio, which the song running at tuning
    // time did not have. Playback has to reach that point first, hence the long limit.
    ASSERT_TRUE(wait_until([&] { return client_.player_property("CanGoPrevious").toBool(); }, 15000));
    client_.seeks.clear();
    client_.player_call("Previous");
    EXPECT_TRUE(wait_until([&] { return !client_.seeks.empty(); }));
}

TEST_F(DesktopControls, MetadataFollowsTheStationsTitleWithinASecond)
{
    IcecastServer icecast({QStringLiteral("/desk.mp3")});
    ASSERT_TRUE(icecast.start());
    ASSERT_TRUE(icecast.add_source({QStringLiteral("/desk.mp3"), mp3, 440, {}}));
    start();
    choose_station(icecast.url(QStringLiteral("/desk.mp3")));
    client_.player_call("Play");
    ASSERT_TRUE(wait_until([&] { return status() == QStringLiteral("Playing"); }, 20000));

    // One text from the station is split at the spaced hyphen into artist and title. Text without
    // it is all title, and then the artist entry is missing from the metadata, not empty.
    struct Case {
        const char* sent;
        const char* title;
        const char* artist; // nullptr: none
    };
    // A file name cannot hold the slash: the desktop still gets it as sent.
    const Case cases[] = {
        {"Исполнитель - Песня", "Песня", "Исполнитель"},
        {"AC/DC - Back: In Black", "Back: In Black", "AC/DC"},
        {"Только название", "Только название", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        const QString sent = QString::fromUtf8(c.sent);
        // Made before the title is sent, so the signal cannot slip past, and made anew for each
        // case, so it holds no titles from the case before.
        QSignalSpy titles(main_->player(), &PlayerController::title_changed);
        ASSERT_TRUE(icecast.set_title(QStringLiteral("/desk.mp3"), sent));
        // The title takes effect when playback reaches it, seconds behind live.
        ASSERT_TRUE(wait_until([&] { return !titles.isEmpty() && titles.last().at(0).toString() == sent; }, 20000));
        const auto has_title = [&] {
            return client_.metadata().value(QStringLiteral("xesam:title")).toString() == QString::fromUtf8(c.title);
        };
        // The second is counted from the player's own signal, not from the sending of the title,
        // so the stream's delay does not eat into it.
        EXPECT_TRUE(wait_until(has_title, 1000))
            << client_.metadata().value(QStringLiteral("xesam:title")).toString().toStdString();
        const QVariantMap data = client_.metadata();
        if (c.artist)
            EXPECT_EQ(data.value(QStringLiteral("xesam:artist")).toStringList(), QStringList{QString::fromUtf8(c.artist)});
        else
            EXPECT_FALSE(data.contains(QStringLiteral("xesam:artist")));
        EXPECT_EQ(data.value(QStringLiteral("xesam:album")).toString(), QStringLiteral("Лёд"));
        // The change was announced, so a sound menu updates without asking.
        EXPECT_TRUE(wait_until([&] {
            // The metadata is a map inside the map of changes, and QtDBus hands such an inner map
            // over still packed, so to_map opens it first.
            return !client_.changes.empty()
                && to_map(client_.changes.back().value(QStringLiteral("Metadata"))).value(QStringLiteral("xesam:title"))
                       == QString::fromUtf8(c.title);
        }, 1000));
    }

    // A title too long for any panel comes cut, as in our own windows.
    const QString song(600, u'Ж');
    QSignalSpy titles(main_->player(), &PlayerController::title_changed);
    ASSERT_TRUE(icecast.set_title(QStringLiteral("/desk.mp3"), QStringLiteral("Длинный - ") + song));
    // The player's signal carries the text whole; the cut is made for the metadata, so the full
    // 600 letters are expected at the end here.
    ASSERT_TRUE(wait_until([&] { return !titles.isEmpty() && titles.last().at(0).toString().endsWith(song); }, 20000));
    EXPECT_TRUE(wait_until([&] {
        return client_.metadata().value(QStringLiteral("xesam:title")).toString() == cut_for_display(song);
    }, 1000));
    // Guards the comparison above: if the limit were ever 600 or more, cut and uncut titles would
    // be equal and the check would prove nothing.
    EXPECT_LT(cut_for_display(song).size(), song.size());
}

TEST_F(DesktopControls, VolumeIsTheControlWindowsVolume)
{
    start();
    ControlWindow* control = main_->control_window();
    // The level the player restores from the settings comes first.
    ASSERT_TRUE(wait_until([&] { return SettingsFile::read_text(keys::k_sound_volume) == QStringLiteral("1"); }));
    EXPECT_EQ(client_.player_property("Volume").toDouble(), 1.0);

    ASSERT_TRUE(client_.set_player_property("Volume", 0.3));
    // The bus counts volume from 0 to 1 and the ladder from 0 to 100, so 0.3 is position 30.
    EXPECT_TRUE(wait_until([&] { return control->volume_ladder()->position() == 30; }));
    EXPECT_EQ(SettingsFile::read_text(keys::k_sound_volume), QStringLiteral("0.3"));
    EXPECT_EQ(client_.player_property("Volume").toDouble(), 0.3);

    // Out of range and the ladder stops at its ends.
    ASSERT_TRUE(client_.set_player_property("Volume", 1.7));
    EXPECT_TRUE(wait_until([&] { return control->volume_ladder()->position() == 100; }));
    ASSERT_TRUE(client_.set_player_property("Volume", -0.5));
    EXPECT_TRUE(wait_until([&] { return control->volume_ladder()->position() == 0; }));

    // The window's own steps reach the desktop.
    client_.changes.clear();
    // The ladder stands at 0 after the check above, so one step up is 5 of 100, which the bus
    // announces as 0.05.
    control->volume_up();
    EXPECT_TRUE(wait_until([&] {
        return !client_.changes.empty() && client_.changes.back().value(QStringLiteral("Volume")).toDouble() == 0.05;
    }));
}

TEST_F(DesktopControls, RaiseShowsTheWindowsAndQuitEnds)
{
    start();
    // Puts both windows away, and the two assertions confirm it; otherwise Raise would have
    // nothing to show and the test would pass without it.
    main_->toggle_windows();
    ASSERT_FALSE(main_->control_window()->isVisible());
    ASSERT_FALSE(main_->station_list_window()->isVisible());
    client_.call(QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("Raise"));
    EXPECT_TRUE(main_->control_window()->isVisible());
    EXPECT_TRUE(main_->station_list_window()->isVisible());

    // The exit command closes the main window, which ends the event loop.
    struct CloseWatch : QObject {
        bool closed = false;
        bool eventFilter(QObject*, QEvent* event) override
        {
            // Once true it stays true, so events that follow the close do not clear it. Returning
            // false lets the window handle each event as usual.
            closed = closed || event->type() == QEvent::Close;
            return false;
        }
    } watch;
    main_->installEventFilter(&watch);
    client_.call(QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("Quit"));
    EXPECT_TRUE(watch.closed);
    // The filter is a local object, while the window lives on until the fixture is destroyed.
    main_->removeEventFilter(&watch);
}

TEST_F(DesktopControls, RaiseLeavesTheLogoToFinish)
{
    // Replaces the fixture's setting, and has to come before start().
    SettingsFile::write_text(keys::k_logo_show, QStringLiteral("1"));
    start();
    ASSERT_TRUE(main_->isVisible());
    client_.call(QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("Raise"));
    EXPECT_TRUE(main_->isVisible());
    // During the logo Raise must not bring the control window up early; it appears when started()
    // turns true.
    EXPECT_FALSE(main_->control_window()->isVisible());
    EXPECT_TRUE(wait_until([&] { return main_->started(); }, 5000));
    EXPECT_TRUE(main_->control_window()->isVisible());
}

TEST_F(DesktopControls, ASecondPlayerOnTheBusTakesAnInstanceName)
{
    start();
    // Another process's player: a connection of its own.
    const QString connection = QStringLiteral("second-player");
    MprisService other;
    // The bus gives names to connections, so the second service needs a separate one to compete
    // for the name. A request on a connection that already owns it would not collide.
    ASSERT_TRUE(other.connect_to_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connection)));
    // The name ends in the process number: process 4242 would get a name that ends in
    // instance4242. The first player keeps the plain one.
    EXPECT_EQ(other.bus_name(),
              QStringLiteral("org.mpris.MediaPlayer2.ondari.instance%1").arg(QCoreApplication::applicationPid()));
    EXPECT_EQ(main_->mpris()->bus_name(), QStringLiteral("org.mpris.MediaPlayer2.ondari"));
    EXPECT_TRUE(client_.has_name(other.bus_name()));
}

// A station that drops is connected again after a wait; the face, the tray and the
// desktop each offer Stop during it, and Stop means no new request.
TEST_F(DesktopControls, StopFromAnywhereEndsTheWaitToConnectAgain)
{
    QTemporaryDir audio;
    ASSERT_TRUE(make_tone_mp3(audio.filePath(QStringLiteral("tone.mp3")), 1000, 10));
    ScriptedServer server(audio.path());
    ASSERT_TRUE(server.start());
    const QString path = QStringLiteral("/drop-soon");
    start();
    // Has to outlast the checks between the drop and the Stop. The status text awaited below
    // spells the same wait as 3 seconds, so change both together.
    constexpr int wait_ms = 3000;
    main_->player()->set_reconnect_timing({wait_ms, 2 * wait_ms, 30000});
    ControlWindow* face = main_->control_window();
    // The same Stop by three routes; choice 1 of the tray menu is the one that stops.
    const struct {
        const char* who;
        std::function<void()> stop;
    } stoppers[] = {
        {"face", [&] { face->click_stop(); }},
        {"tray", [&] { main_->tray_menu_choice(1); }},
        {"desktop", [&] { client_.player_call("Stop"); }},
    };
    for (const auto& s : stoppers) {
        SCOPED_TRACE(s.who);
        choose_station(server.url(path));
        face->click_play();
        ASSERT_TRUE(wait_until([&] { return status() == QStringLiteral("Playing"); }, 20000))
            << shared().status.toStdString();
        ASSERT_TRUE(wait_until([&] { return shared().status.contains(QStringLiteral("повтор через 3 с")); }, 20000))
            << shared().status.toStdString();
        // Waiting is still on the way to playing: Stop is offered everywhere.
        EXPECT_TRUE(face->playing_look());
        EXPECT_EQ(status(), QStringLiteral("Playing"));
        // The server counts over all three rounds, so the number is taken during the wait and
        // compared later, not checked against a fixed figure.
        const int requests = server.requests_for(path);
        s.stop();
        EXPECT_TRUE(wait_until([&] { return status() == QStringLiteral("Stopped"); }));
        EXPECT_FALSE(face->playing_look());
        EXPECT_EQ(shared().status, QStringLiteral("Проигрывание остановлено"));
        // 3700 ms in all, 700 more than the wait, with events handled meanwhile: a reconnect that
        // was still pending would have sent its request by the end.
        QTest::qWait(wait_ms + 700);
        EXPECT_EQ(server.requests_for(path), requests);
        EXPECT_EQ(status(), QStringLiteral("Stopped"));
    }
}

TEST(DesktopWithoutBus, ThePlayerRunsAsBefore)
{
    // A session without a bus: no address, and no socket where one would be.
    struct NoBus {
        // Member initializers run before the constructor's body, so both values are saved before
        // the body changes them.
        QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        explicit NoBus(const QString& empty_runtime)
        {
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
            qputenv("XDG_RUNTIME_DIR", empty_runtime.toUtf8());
        }
        ~NoBus()
        {
            // Later tests in this process need the bus again. An empty saved runtime folder is
            // treated as unset and removed, not put back as an empty string.
            qputenv("DBUS_SESSION_BUS_ADDRESS", address);
            if (runtime.isEmpty())
                qunsetenv("XDG_RUNTIME_DIR");
            else
                qputenv("XDG_RUNTIME_DIR", runtime);
            qunsetenv("ONDARI_HOME");
        }
    };
    TempDataFolder data;
    // Declared before the window and so destroyed after it: the environment comes back when the
    // window is already gone.
    NoBus no_bus(data.path());
    qputenv("ONDARI_HOME", data.path().toUtf8());
    SettingsFile::write_text(keys::k_logo_show, QStringLiteral("0"));

    MainWindow main_window;
    main_window.start();
    EXPECT_TRUE(main_window.control_window()->isVisible());
    EXPECT_TRUE(main_window.mpris()->bus_name().isEmpty());
    // With nobody to tell, changes go nowhere, quietly.
    main_window.mpris()->set_playing(true);
    main_window.mpris()->set_title(QStringLiteral("A - B"));
    // The service keeps its state without a connection, so the status still follows set_playing.
    EXPECT_EQ(main_window.mpris()->playback_status(), QStringLiteral("Playing"));
}

namespace {

// Buses started for a display by libdbus's autolaunch: the launcher that watches the
// display and the daemon it forked.
QStringList autolaunched_buses()
{
    QStringList found;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        // Folders in /proc that are no process have no such file, and a process may end during the
        // scan; both are passed over.
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        // The kernel separates the arguments with null bytes. As spaces they make one line that
        // can be searched for a program and its option together.
        const QByteArray args = cmdline.readAll().replace('\0', ' ');
        // An ordinary session's daemon may match too, so a result means something only when
        // compared with an earlier one.
        if (args.startsWith("dbus-launch --autolaunch") || (args.contains("dbus-daemon") && args.contains("--syslog-only")))
            found << pid;
    }
    return found;
}

} // namespace

// On a display with no session bus, nothing in the program may start one for it: such
// a bus outlives the program.
TEST(DesktopWithoutBus, AStartOnADisplayLeavesNoBusBehind)
{
    // Without dbus-launch no bus could be started for the display, and the test would pass without
    // proving anything.
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("dbus-launch")).isEmpty())
        GTEST_SKIP() << "needs Xvfb and dbus-launch (packages xvfb, dbus-x11)";
    QProcess xvfb;
    // With -displayfd the server picks a free display number and writes it to its standard output,
    // so it cannot clash with a display in use.
    xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                        QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                                        QStringLiteral("640x480x24")});
    ASSERT_TRUE(wait_until([&] { return xvfb.canReadLine(); }, 10000));
    // A line holding 99 becomes the display name :99.
    const QString display = QStringLiteral(":") + QString::fromLatin1(xvfb.readLine().trimmed());
    const QStringList before = autolaunched_buses();

    QTemporaryDir home;
    QTemporaryDir runtime;
    // Changes go to a copy that just the child process gets; this process keeps its own bus and
    // display.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("DISPLAY"), display);
    // Makes Qt connect to the display for real, whatever platform the test run itself uses.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("ONDARI_HOME"), home.path());
    env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(ONDARI_PROGRAM), {});
    // Running, its windows up: what would start a bus has had its chance.
    EXPECT_TRUE(wait_until([&] { return QFileInfo::exists(home.filePath(QStringLiteral("setting.ini"))); }, 15000));
    QTest::qWait(1500);
    program.terminate();
    program.waitForFinished(5000);
    // Listed after the program has ended but while the display still stands: what is found now has
    // outlived the program, and a launcher watching the display has had no reason to leave.
    QStringList left = autolaunched_buses();
    // With 812 listed before and 812 and 990 now, 990 remains as the one this start left behind.
    for (const QString& pid : before)
        left.removeAll(pid);
    // Killed before the final check, so that a failing run leaves no processes either.
    for (const QString& pid : left)
        ::kill(pid.toInt(), SIGKILL);
    xvfb.terminate();
    xvfb.waitForFinished(5000);
    EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();
}
