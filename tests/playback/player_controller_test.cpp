/*
 * Runs PlayerController against a fake engine and a fake playlist fetcher, with real timers and a
 * real event loop. A test scripts what the next opens will give, sets up its signal spies and
 * calls open_station through choose(); then it waits for a signal and reads the outcome from
 * shared(), the settings and the engine's list of calls. Script and spies have to come before the
 * action they watch. Where nothing should happen, the loop is pumped for a while before the counts
 * are read.
 */
#include "fake_audio_engine.h"
#include "playback/engine_error_texts.h"
#include "playback/player_controller.h"
#include "playback/stream_title.h"
#include "playback_support.h"
#include "shell/settings_file.h"
#include "test_support.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

const QString connecting = QStringLiteral("Подключаюсь к Радио");

// The order of the members matters: they are destroyed from the bottom up, so the controller goes
// first, while the engine and the data folder still exist. The folder is likewise made before the
// controller that uses the settings.
struct ControllerFixture : ::testing::Test {
    TempDataFolder folder;
    std::shared_ptr<FakeAudioEngine> engine = std::make_shared<FakeAudioEngine>();
    // Not owned: the controller holds the fetcher, so this pointer is good just as long as the
    // controller lives. It is taken before the move, which empties f.
    FakePlaylistFetcher* fetcher = nullptr;
    std::unique_ptr<PlayerController> controller;

    ControllerFixture()
    {
        auto f = std::make_unique<FakePlaylistFetcher>();
        fetcher = f.get();
        controller = std::make_unique<PlayerController>(engine, std::move(f));
        shared().link_station = QStringLiteral("Радио");
        shared().link_url = QStringLiteral("http://s/live");
        // link_url_end is what goes into the stored last station, while link_url is what gets
        // opened; choose() changes just the second.
        shared().link_url_end = QStringLiteral("<128&http://s/live>");
        shared().folder_open = QStringLiteral("Рок");
    }

    void choose(const QString& url = QStringLiteral("http://s/live"))
    {
        shared().link_url = url;
        controller->open_station();
    }

    QString stored_volume() const { return SettingsFile::read_text(keys::k_sound_volume); }
};

} // namespace

TEST_F(ControllerFixture, AStationPlaysWithItsTitle)
{
    // The script holds the server's status line, the error code (0 lets the open succeed) and the
    // tags of the stream.
    engine->script({QStringLiteral("ICY 200 OK"), 0, {QStringLiteral("StreamTitle='A - B';StreamUrl='x';")}});
    QSignalSpy started(controller.get(), &PlayerController::playback_started);
    QSignalSpy opened(controller.get(), &PlayerController::stream_opened);
    QSignalSpy changed(controller.get(), &PlayerController::track_changed_while_recording);
    choose();
    EXPECT_EQ(shared().status, connecting);
    EXPECT_EQ(shared().link_rec, QStringLiteral("http://s/live"));
    EXPECT_EQ(SettingsFile::read_text(keys::k_last_station), QStringLiteral("Рок|Радио|<128&http://s/live>|Радио"));
    ASSERT_TRUE(wait_until([&] { return opened.count() == 1; }));
    EXPECT_EQ(engine->opened_urls(), QStringList{QStringLiteral("http://s/live")});
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(shared().trec_name, QStringLiteral("A - B"));
    EXPECT_EQ(shared().status, QStringLiteral("Станция-Радио (A - B)"));
    EXPECT_EQ(changed.count(), 0); // not recording
}

TEST_F(ControllerFixture, TheServersStatusLineShowsWhileConnecting)
{
    // Held inside the open, the controller stays at connecting for as long as the test looks;
    // without this, error 41 could replace the text first.
    engine->hold_opens();
    engine->script({QStringLiteral("ICY 200 OK"), 41, {}});
    choose();
    ASSERT_TRUE(wait_until([&] { return engine->opens_entered() == 1; }));
    EXPECT_EQ(shared().status, connecting);
    QSignalSpy stopped(controller.get(), &PlayerController::playback_stopped);
    engine->release();
    ASSERT_TRUE(wait_until([&] { return stopped.count() == 1; }));
    EXPECT_EQ(shared().status, QStringLiteral("Неподдерживаемый формат"));
}

TEST_F(ControllerFixture, FailuresShowTheirTextAndBringThePlayButtonBack)
{
    // Codes 10, 99 and -1 have no text of their own: the status is emptied rather than left at
    // connecting, and playback_stopped still comes.
    const struct {
        int code;
        const char* status;
    } cases[] = {{2, "can't open the file"}, {32, "Возможно нет интернет соединения"}, {40, "Таймаут соединения"},
                 {8, "BASS_Init has not been successfully called"}, {10, ""}, {99, ""}, {-1, ""}};
    for (const auto& c : cases) {
        engine->script({QString(), c.code, {}});
        QSignalSpy stopped(controller.get(), &PlayerController::playback_stopped);
        QSignalSpy started(controller.get(), &PlayerController::playback_started);
        choose();
        ASSERT_TRUE(wait_until([&] { return stopped.count() == 1; })) << c.code;
        EXPECT_EQ(shared().status, QString::fromUtf8(c.status)) << c.code;
        EXPECT_EQ(started.count(), 0);
    }
}

TEST_F(ControllerFixture, AChoiceAloneConnectsAndOfQuickOnesAfterItOnlyTheLast)
{
    QSignalSpy opened(controller.get(), &PlayerController::stream_opened);
    choose(QStringLiteral("http://s/one"));
    ASSERT_TRUE(wait_until([&] { return opened.count() == 1; }));
    // Three choices without running the loop between them fall within one connection delay, so the
    // last replaces the two before.
    choose(QStringLiteral("http://s/two"));
    choose(QStringLiteral("http://s/three"));
    choose(QStringLiteral("http://s/four"));
    ASSERT_TRUE(wait_until([&] { return opened.count() == 2; }));
    pump_events(2 * PlayerController::k_connection_delay_ms);
    EXPECT_EQ(engine->opened_urls(), (QStringList{QStringLiteral("http://s/one"), QStringLiteral("http://s/four")}));
    EXPECT_EQ(opened.count(), 2);
}

TEST_F(ControllerFixture, AnOpenOvertakenWhileConnectingIsDiscarded)
{
    engine->hold_opens();
    QSignalSpy opened(controller.get(), &PlayerController::stream_opened);
    QSignalSpy started(controller.get(), &PlayerController::playback_started);
    choose(QStringLiteral("http://s/slow"));
    ASSERT_TRUE(wait_until([&] { return engine->opens_entered() == 1; }));
    choose(QStringLiteral("http://s/next"));
    // Both opens are now inside the engine at once, so the first can no longer be called off
    // before it starts; its result has to be dropped when it arrives.
    ASSERT_TRUE(wait_until([&] { return engine->opens_entered() == 2; }));
    engine->release();
    ASSERT_TRUE(wait_until([&] { return engine->opened_urls().size() == 2; }));
    ASSERT_TRUE(wait_until([&] { return opened.count() >= 1; }));
    // The slow open's result may come after the good one; give it time to show before counting.
    pump_events(100);
    EXPECT_EQ(opened.count(), 1);
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(shared().link_rec, QStringLiteral("http://s/next"));
    EXPECT_EQ(shared().status, QStringLiteral("Станция-Радио ()"));
}

TEST_F(ControllerFixture, StopKeepsTheStreamAndPlayConnectsAnew)
{
    QSignalSpy opened(controller.get(), &PlayerController::stream_opened);
    QSignalSpy stopped(controller.get(), &PlayerController::playback_stopped);
    choose();
    ASSERT_TRUE(wait_until([&] { return opened.count() == 1; }));
    engine->clear_calls();
    controller->stop_playback();
    EXPECT_EQ(shared().status, QStringLiteral("Проигрывание остановлено"));
    EXPECT_EQ(stopped.count(), 1);
    EXPECT_EQ(engine->calls(), QStringList{QStringLiteral("stop")}); // not freed
    choose();
    EXPECT_EQ(shared().status, connecting);
    ASSERT_TRUE(wait_until([&] { return opened.count() == 2; }));
    EXPECT_EQ(engine->opened_urls().size(), 2);
}

TEST_F(ControllerFixture, StopWhileConnectingOrResolvingMeansNothingPlays)
{
    QSignalSpy opened(controller.get(), &PlayerController::stream_opened);
    QSignalSpy started(controller.get(), &PlayerController::playback_started);
    // The engine is inside open_url when Stop comes.
    engine->hold_opens();
    choose();
    ASSERT_TRUE(wait_until([&] { return engine->opens_entered() == 1; }));
    controller->stop_playback();
    engine->release();
    // The open itself still finishes after Stop; what must not follow is a signal that it opened
    // or plays.
    ASSERT_TRUE(wait_until([&] { return engine->opened_urls().size() == 1; }));
    pump_events(100);
    // The playlist is still being downloaded when Stop comes.
    fetcher->bodies[QStringLiteral("http://s/radio.m3u")] = QByteArray("http://s/real\r\n");
    choose(QStringLiteral("http://s/radio.m3u"));
    controller->stop_playback();
    // The answer comes after Stop, and the wait after it outlasts the connection delay, so a
    // connect planned from the late answer would raise the count above 1.
    fetcher->deliver();
    pump_events(PlayerController::k_connection_delay_ms + 100);
    EXPECT_EQ(engine->opened_urls().size(), 1);
    EXPECT_EQ(opened.count(), 0);
    EXPECT_EQ(started.count(), 0);
    EXPECT_EQ(shared().status, QStringLiteral("Проигрывание остановлено"));
}

TEST_F(ControllerFixture, AStreamThatGivesOutIsToldAndConnectedAgainUntilStop)
{
    QSignalSpy opened(controller.get(), &PlayerController::stream_opened);
    QSignalSpy stopped(controller.get(), &PlayerController::playback_stopped);
    QSignalSpy reconnecting(controller.get(), &PlayerController::reconnecting);
    choose();
    ASSERT_TRUE(wait_until([&] { return opened.count() == 1; }));
    // The drop is handled within this call, so the status and the counts are read right after it
    // without running the loop.
    engine->end_stream(engine_error::k_timeout);
    // The line says why, and that a new try is coming; the face keeps Stop in reach.
    EXPECT_EQ(shared().status, engine_error_text(engine_error::k_timeout) + QStringLiteral(", повтор через 1 с"));
    EXPECT_EQ(stopped.count(), 0);
    EXPECT_EQ(reconnecting.count(), 1);
    EXPECT_EQ(controller->pending_reconnect_ms(), PlayerController::k_reconnect_first_ms);
    // The first try comes after a second, and plays.
    pump_events(PlayerController::k_reconnect_first_ms - 300);
    EXPECT_EQ(engine->opened_urls().size(), 1);
    ASSERT_TRUE(wait_until([&] { return opened.count() == 2; }, 3000));
    EXPECT_EQ(engine->opened_urls().last(), QStringLiteral("http://s/live"));

    // It gives out again and the station is gone: the tries go on, and a failed try
    // is told as such, with the next wait.
    engine->script({QString(), engine_error::k_no_network, {}});
    engine->end_stream(engine_error::k_ended);
    ASSERT_TRUE(wait_until([&] { return engine->opened_urls().size() == 3; }, 5000));
    // The engine may list the open before the controller has its result, so the status needs a
    // wait of its own.
    ASSERT_TRUE(wait_until([&] { return shared().status.startsWith(engine_error_text(engine_error::k_no_network)); }));
    EXPECT_EQ(shared().status, engine_error_text(engine_error::k_no_network) + QStringLiteral(", повтор через 4 с"));
    EXPECT_EQ(stopped.count(), 0);
    // Stop ends it: no more tries.
    controller->stop_playback();
    EXPECT_EQ(controller->pending_reconnect_ms(), 0);
    EXPECT_EQ(stopped.count(), 1);
    // Longer than the 4 s wait that Stop cancelled; a timer still running would open a fourth
    // time.
    pump_events(4 * PlayerController::k_reconnect_first_ms + 500);
    EXPECT_EQ(engine->opened_urls().size(), 3);
    EXPECT_EQ(opened.count(), 2);

    // A file played to its end is done: it is not started over.
    engine->script({});
    choose();
    ASSERT_TRUE(wait_until([&] { return opened.count() == 3; }));
    // The true marks the end of a file. The same k_ended without it, as above, leads to a retry.
    engine->end_stream(engine_error::k_ended, true);
    EXPECT_EQ(shared().status, engine_error_text(engine_error::k_ended));
    EXPECT_EQ(stopped.count(), 2);
    pump_events(PlayerController::k_reconnect_first_ms + 500);
    EXPECT_EQ(engine->opened_urls().size(), 4);
}

namespace {

// Every wait the controller plans, in order, as it plans it.
struct PlannedWaits {
    std::vector<int> waits;
    QMetaObject::Connection connection;
    explicit PlannedWaits(PlayerController* controller)
    {
        connection = QObject::connect(controller, &PlayerController::reconnecting, controller,
                                      [this, controller] { waits.push_back(controller->pending_reconnect_ms()); });
    }
    ~PlannedWaits() { QObject::disconnect(connection); }
};

} // namespace

// Whatever ends the wait, the station is not asked for again.
TEST_F(ControllerFixture, StopOrAnotherStationDuringTheWaitEndsIt)
{
    // First wait, longest wait and the play time that counts as steady, in ms.
    controller->set_reconnect_timing({300, 600, 10000});
    const struct {
        const char* how;
        bool another_station;
    } cases[] = {{"stop", false}, {"another station", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        engine->script({});
        QSignalSpy opened(controller.get(), &PlayerController::stream_opened);
        QSignalSpy reconnecting(controller.get(), &PlayerController::reconnecting);
        choose();
        ASSERT_TRUE(wait_until([&] { return opened.count() == 1; }));
        engine->end_stream(engine_error::k_ended);
        ASSERT_EQ(reconnecting.count(), 1);
        const qsizetype asked = engine->opened_urls().size();
        if (c.another_station) {
            engine->hold_opens(); // the new station stays on its way
            choose(QStringLiteral("http://s/other"));
        } else {
            controller->stop_playback();
            EXPECT_EQ(shared().status, QStringLiteral("Проигрывание остановлено"));
        }
        EXPECT_EQ(controller->pending_reconnect_ms(), 0);
        pump_events(2 * 600 + 200);
        const QStringList urls = engine->opened_urls();
        // An open that is held is not in the list yet, so a longer list would mean a retry of the
        // old station.
        EXPECT_EQ(urls.size(), asked) << urls.join(u' ').toStdString();
        EXPECT_EQ(reconnecting.count(), 1);
        engine->release();
        if (c.another_station) {
            ASSERT_TRUE(wait_until([&] { return engine->opened_urls().last() == QStringLiteral("http://s/other"); }));
        }
        controller->stop_playback();
    }
}

// The waits double while tries fail; only a connection that played for the steady
// time starts them over, not the long play before the failures.
TEST_F(ControllerFixture, WaitsGrowWhileTriesFailAndStartOverOnlyAfterAPlayThatLasted)
{
    controller->set_reconnect_timing({40, 400, 300});
    QSignalSpy opened(controller.get(), &PlayerController::stream_opened);
    PlannedWaits planned(controller.get());
    choose();
    ASSERT_TRUE(wait_until([&] { return opened.count() == 1; }));
    pump_events(400); // longer than the steady time
    // The script is in place before the drop, so the tries fail from the first one. The drop plans
    // 40 and four failed tries plan 80, 160, 320 and 400, where doubling would give 640 but the
    // longest wait holds it.
    engine->script({QStringLiteral("HTTP/1.0 404 Not Found"), engine_error::k_no_network, {}});
    engine->end_stream(engine_error::k_ended);
    ASSERT_TRUE(wait_until([&] { return planned.waits.size() == 5; }, 3000));
    EXPECT_EQ(planned.waits, (std::vector<int>{40, 80, 160, 320, 400}));

    // A try that plays, but not for long, goes on from the last wait.
    engine->script({});
    ASSERT_TRUE(wait_until([&] { return opened.count() == 2; }, 2000));
    engine->end_stream(engine_error::k_ended);
    EXPECT_EQ(planned.waits.back(), 400);
    // One that lasted starts over from the first.
    ASSERT_TRUE(wait_until([&] { return opened.count() == 3; }, 2000));
    // 400 ms is over the steady time of 300; the play before was ended at once and so kept the
    // wait at its limit.
    pump_events(400);
    engine->end_stream(engine_error::k_ended);
    EXPECT_EQ(planned.waits.back(), 40);
    controller->stop_playback();
}

// A new play after Stop is a new start: its first drop waits the first wait, not
// the last one of the station before.
TEST_F(ControllerFixture, AfterStopANewPlayWaitsTheFirstWaitAgain)
{
    // The steady time of 10 s is out of reach here, so a return to 40 can come from Stop and the
    // new play alone, not from a play that lasted.
    controller->set_reconnect_timing({40, 400, 10000});
    QSignalSpy opened(controller.get(), &PlayerController::stream_opened);
    PlannedWaits planned(controller.get());
    choose();
    ASSERT_TRUE(wait_until([&] { return opened.count() == 1; }));
    engine->script({QString(), engine_error::k_no_network, {}});
    engine->end_stream(engine_error::k_ended);
    ASSERT_TRUE(wait_until([&] { return planned.waits.size() == 3; }, 3000));
    controller->stop_playback();
    engine->script({});
    choose();
    ASSERT_TRUE(wait_until([&] { return opened.count() == 2; }));
    planned.waits.clear();
    engine->end_stream(engine_error::k_ended);
    EXPECT_EQ(planned.waits, std::vector<int>{40});
    controller->stop_playback();
}

// A Stop before anything was opened must still give the signal and the text, so a listener need
// not know whether there was a stream.
TEST_F(ControllerFixture, StopWithNoStreamStillReportsStopped)
{
    QSignalSpy stopped(controller.get(), &PlayerController::playback_stopped);
    controller->stop_playback();
    EXPECT_EQ(stopped.count(), 1);
    EXPECT_EQ(shared().status, QStringLiteral("Проигрывание остановлено"));
}

TEST_F(ControllerFixture, TitleChangesFollowThePlayback)
{
    engine->script({QString(), 0, {QStringLiteral("StreamTitle='First';")}});
    QSignalSpy opened(controller.get(), &PlayerController::stream_opened);
    QSignalSpy changed(controller.get(), &PlayerController::track_changed_while_recording);
    choose();
    ASSERT_TRUE(wait_until([&] { return opened.count() == 1; }));

    // track_changed_while_recording is emitted while this is set; the first title came before, so
    // the count starts with the next one.
    shared().rec_aktiv = 1;
    // The 1 makes this a notice of the current stream; 0, used at the end, stands for one that was
    // replaced.
    engine->set_tags({QStringLiteral("StreamTitle='Artist/Band - Song';StreamUrl='u';")}, 1);
    ASSERT_TRUE(wait_until([&] { return changed.count() == 1; }));
    // Only the form for file names is cleaned: the status line and the recorder
    // take the title as sent.
    EXPECT_EQ(shared().trec_name, QStringLiteral("Artist_Band - Song"));
    EXPECT_EQ(shared().status, QStringLiteral("Станция-Радио (Artist/Band - Song)"));
    EXPECT_EQ(changed.at(0).at(0).toString(), QStringLiteral("Artist/Band - Song"));

    // Metadata without a title empties the title but leaves the status line.
    engine->set_tags({QStringLiteral("no title here")}, 1);
    ASSERT_TRUE(wait_until([&] { return shared().trec_name.isEmpty(); }));
    pump_events(50);
    EXPECT_EQ(shared().status, QStringLiteral("Станция-Радио (Artist/Band - Song)"));
    EXPECT_EQ(changed.count(), 1);

    // Comment titles keep their apostrophes; line breaks and tabs turn to spaces.
    engine->set_tags({meta_from_comments(QStringLiteral("Queen"), QStringLiteral("Don't\r\nStop\tMe"))}, 1);
    ASSERT_TRUE(wait_until([&] { return changed.count() == 2; }));
    EXPECT_EQ(shared().trec_name, QStringLiteral("Queen - Don_t  Stop Me"));
    EXPECT_EQ(changed.at(1).at(0).toString(), QStringLiteral("Queen - Don't  Stop Me"));
    EXPECT_EQ(shared().status, QStringLiteral("Станция-Радио (Queen - Don't  Stop Me)"));

    // A notification of a superseded stream is not acted on.
    engine->set_tags({QStringLiteral("StreamTitle='Stale';")}, 0);
    pump_events(50);
    EXPECT_EQ(shared().trec_name, QStringLiteral("Queen - Don_t  Stop Me"));
}

TEST_F(ControllerFixture, ANewStreamWithoutTitleShowsEmptyBrackets)
{
    // Without quotes there is no title to take. Unlike a change in mid-play, which leaves the
    // status line alone, a new stream writes it anew with nothing in the brackets.
    engine->script({QString(), 0, {QStringLiteral("StreamTitle=nothing quoted")}});
    QSignalSpy opened(controller.get(), &PlayerController::stream_opened);
    choose();
    ASSERT_TRUE(wait_until([&] { return opened.count() == 1; }));
    EXPECT_EQ(shared().trec_name, QString());
    EXPECT_EQ(shared().status, QStringLiteral("Станция-Радио ()"));
}

TEST_F(ControllerFixture, VolumeIsRestoredAtStartAndKeptAcrossStreams)
{
    // Stored values are fractions, reported as whole percent. 0.125 is 12.5 percent and gives 12,
    // 0.135 is 13.5 and gives 14: halves go to the even number. A missing key means full volume,
    // "abc" means 0, and a decimal comma ends at 100, not at 50. The result is written back, so
    // the file then holds the cleaned value.
    const struct {
        const char* stored; // nullptr: key missing
        int percent;
        const char* written;
    } cases[] = {{nullptr, 100, "1"}, {"0.35", 35, "0.35"}, {"0.125", 12, "0.12"}, {"0.135", 14, "0.14"},
                 {"abc", 0, "0"}, {"-0", 0, "0"},
                 // Beyond the ladder's 0 to 100 percent: the nearest end, also in the file.
                 {"0,5", 100, "1"}, {"2.14748e+07", 100, "1"}, {"-0.5", 0, "0"}, {"1e400", 100, "1"}};
    for (const auto& c : cases) {
        // Each case has its own folder and controller; the value has to be in the file before the
        // controller restores it.
        TempDataFolder fresh;
        if (c.stored)
            SettingsFile::write_text(keys::k_sound_volume, QString::fromUtf8(c.stored));
        auto e = std::make_shared<FakeAudioEngine>();
        PlayerController pc(e, std::make_unique<FakePlaylistFetcher>());
        QSignalSpy level(&pc, &PlayerController::volume_level);
        ASSERT_TRUE(wait_until([&] { return level.count() == 1; })) << c.percent;
        EXPECT_EQ(level.at(0).at(0).toInt(), c.percent);
        EXPECT_EQ(SettingsFile::read_text(keys::k_sound_volume), QString::fromUtf8(c.written));
    }
}

TEST_F(ControllerFixture, TheFirstStreamRestoresTheVolumeAndLaterOnesReapplyIt)
{
    SettingsFile::write_text(keys::k_sound_volume, QStringLiteral("0.5"));
    QSignalSpy level(controller.get(), &PlayerController::volume_level);
    QSignalSpy opened(controller.get(), &PlayerController::stream_opened);
    choose(); // opens before the 500 ms restore
    ASSERT_TRUE(wait_until([&] { return opened.count() == 1; }));
    EXPECT_EQ(level.count(), 1);
    EXPECT_TRUE(engine->calls().contains(QStringLiteral("set_volume 0.5")));
    // The volume is on the stream before it plays: its first sample is heard at it.
    const int play_at = static_cast<int>(engine->calls().indexOf(QStringLiteral("play")));
    EXPECT_GT(play_at, static_cast<int>(engine->calls().indexOf(QStringLiteral("set_volume 0.5"))));

    controller->set_volume_percent(70);
    EXPECT_EQ(stored_volume(), QStringLiteral("0.7"));
    EXPECT_EQ(engine->calls().last(), QStringLiteral("set_volume 0.7"));
    // Cleared so that the set_volume 0.7 below comes from the second open, not from the change
    // just made.
    engine->clear_calls();
    choose();
    ASSERT_TRUE(wait_until([&] { return opened.count() == 2; }));
    EXPECT_TRUE(engine->calls().contains(QStringLiteral("set_volume 0.7")));
    // The restore timer may have fired in between; the second stream brings no restore.
    EXPECT_LE(level.count(), 2);
    // Even if the restore timer runs out now, it must not bring back the 0.5 read at first.
    pump_events(PlayerController::k_restore_delay_ms);
    EXPECT_EQ(stored_volume(), QStringLiteral("0.7"));
}

TEST_F(ControllerFixture, PlaylistLinksAreResolvedBeforeConnecting)
{
    fetcher->bodies[QStringLiteral("http://s/radio.m3u")] = QByteArray("#EXTM3U\r\nhttp://s/real\r\n");
    QSignalSpy opened(controller.get(), &PlayerController::stream_opened);
    choose(QStringLiteral("http://s/radio.m3u"));
    // The stored line is built from link_url_end, so the playlist's address is not in it.
    EXPECT_EQ(SettingsFile::read_text(keys::k_last_station), QStringLiteral("Рок|Радио|<128&http://s/live>|Радио"));
    // Longer than the connection delay: the open waits for the playlist, not for the timer.
    pump_events(PlayerController::k_connection_delay_ms + 100);
    EXPECT_TRUE(engine->opened_urls().isEmpty());
    fetcher->deliver();
    // The comment line of the playlist is skipped, and the address found replaces the one chosen
    // as soon as the answer is in.
    EXPECT_EQ(shared().link_rec, QStringLiteral("http://s/real"));
    ASSERT_TRUE(wait_until([&] { return opened.count() == 1; }));
    EXPECT_EQ(engine->opened_urls(), QStringList{QStringLiteral("http://s/real")});
}

// A playlist that cannot be fetched ends in a failure text, not at "connecting".
TEST_F(ControllerFixture, AFailedPlaylistDownloadIsTold)
{
    fetcher->bodies[QStringLiteral("http://s/radio.m3u")] = std::nullopt;
    QSignalSpy stopped(controller.get(), &PlayerController::playback_stopped);
    choose(QStringLiteral("http://s/radio.m3u"));
    fetcher->deliver();
    pump_events(PlayerController::k_connection_delay_ms + 100);
    EXPECT_EQ(shared().status, engine_error_text(engine_error::k_no_network));
    EXPECT_EQ(stopped.count(), 1);
    EXPECT_TRUE(engine->opened_urls().isEmpty());
}
