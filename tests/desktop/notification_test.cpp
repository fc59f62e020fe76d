/*
 * Checks that the player's messages reach the desktop's notification service, with what text, and
 * when they are sent at all. A NotificationServer plays the service on the private bus and records
 * what it is asked to show; tests poll that record where a message is due and wait a fixed time
 * where none may come. The first three tests drive a DesktopNotifier alone, through bursts, markup
 * and a service that is missing or replaced. The last one runs the main window with and without a
 * tray and emits the player's title signal by hand.
 */
#include "bus_client.h"
#include "notification_server.h"

#include "app/main_window.h"
#include "playback/control_window.h"
#include "playback/player_controller.h"
#include "shell/desktop_notifier.h"
#include "shell/settings_file.h"
#include "shell/tray_icon.h"
#include "support/ui_test_run.h"
#include "test_support.h"

#include <QTest>
#include <gtest/gtest.h>

TEST(DesktopNotifier, EachMessageReplacesTheOneBeforeAndABurstShowsItsLast)
{
    REQUIRE_PRIVATE_BUS();
    NotificationServer server;
    ASSERT_TRUE(server.registered());
    DesktopNotifier notifier;

    notifier.notify(QStringLiteral("Ondari 3"), QStringLiteral("Станция: Лёд\r\nТрек на станции: A"));
    // The id is 0 until the service has answered. The burst below needs that answer, since its
    // messages name this id as the one to replace.
    ASSERT_TRUE(wait_until([&] { return notifier.message_id() != 0; }));
    ASSERT_EQ(server.shown.size(), 1u);
    const NotificationServer::Shown first = server.shown.front();
    EXPECT_EQ(first.app, QStringLiteral("Ondari"));
    // Zero is the protocol's way of saying that the message replaces nothing.
    EXPECT_EQ(first.replaces, 0u);
    EXPECT_EQ(first.icon, QStringLiteral("ondari"));
    EXPECT_EQ(first.summary, QStringLiteral("Ondari 3"));
    // The carriage return is taken out on the way and the line break stays.
    EXPECT_EQ(first.body, QStringLiteral("Станция: Лёд\nТрек на станции: A"));
    EXPECT_EQ(first.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("ondari"));

    // Three titles in a row: the first goes out, the last one replaces it, the
    // middle one is never shown.
    for (const char* title : {"B", "C", "D"})
        notifier.notify(QStringLiteral("Ondari 3"), QString::fromLatin1(title));
    // The loop above never returns to the event loop, so no answer to B can be handled before D
    // has taken the place of C.
    ASSERT_TRUE(wait_until([&] { return server.shown.size() >= 3 && server.shown.back().body == u"D"; }));
    // Time for a stray C to arrive; only then does a count of exactly 3 mean the first message, B
    // and D.
    QTest::qWait(100);
    ASSERT_EQ(server.shown.size(), 3u);
    EXPECT_EQ(server.shown[1].body, QStringLiteral("B"));
    // Both carry the first id: a replacement keeps the id of what it replaces, so the whole row
    // stays one message on screen.
    for (const NotificationServer::Shown& later : {server.shown[1], server.shown[2]})
        EXPECT_EQ(later.replaces, first.id);
}

TEST(DesktopNotifier, StationTextIsNeverMarkup)
{
    REQUIRE_PRIVATE_BUS();
    const QString title = QStringLiteral("Tom & Jerry <b>live</b>");
    // The service's capabilities decide. One that reads markup gets the ampersand and angle
    // brackets escaped; one that does not gets the title untouched, or the user would see the
    // escapes spelled out.
    const struct {
        QStringList capabilities;
        QString body;
    } cases[] = {
        {{QStringLiteral("body"), QStringLiteral("body-markup")}, QStringLiteral("Tom &amp; Jerry &lt;b&gt;live&lt;/b&gt;")},
        {{QStringLiteral("body")}, title},
    };
    for (const auto& c : cases) {
        NotificationServer server(c.capabilities);
        ASSERT_TRUE(server.registered());
        DesktopNotifier notifier;
        notifier.notify(QStringLiteral("Ondari 3"), title);
        ASSERT_TRUE(wait_until([&] { return !server.shown.empty(); }));
        EXPECT_EQ(server.shown.front().body, c.body);
    }

    // The service that read markup is gone and one that reads none takes its place:
    // what the first one could do is asked again, not assumed.
    DesktopNotifier notifier;
    {
        // Lives just for this block, so at its end the service is gone while the notifier lives
        // on.
        NotificationServer reads_markup({QStringLiteral("body"), QStringLiteral("body-markup")});
        ASSERT_TRUE(reads_markup.registered());
        notifier.notify(QStringLiteral("Ondari 3"), title);
        ASSERT_TRUE(wait_until([&] { return !reads_markup.shown.empty(); }));
    }
    notifier.notify(QStringLiteral("Ondari 3"), QStringLiteral("while none is there"));
    // Lets the message to nobody run its course before the next service appears.
    QTest::qWait(300);
    NotificationServer plain;
    ASSERT_TRUE(plain.registered());
    notifier.notify(QStringLiteral("Ondari 3"), title);
    ASSERT_TRUE(wait_until([&] { return !plain.shown.empty(); }));
    EXPECT_EQ(plain.shown.back().body, title);
}

TEST(DesktopNotifier, WithoutAServiceNothingShowsUntilOneStarts)
{
    REQUIRE_PRIVATE_BUS();
    DesktopNotifier notifier;
    notifier.notify(QStringLiteral("Ondari 3"), QStringLiteral("into the void"));
    QTest::qWait(300);
    EXPECT_EQ(notifier.message_id(), 0u);

    NotificationServer server;
    ASSERT_TRUE(server.registered());
    notifier.notify(QStringLiteral("Ondari 3"), QStringLiteral("now seen"));
    ASSERT_TRUE(wait_until([&] { return !server.shown.empty(); }));
    // The first entry is the new message, so the earlier one was dropped and not held back for the
    // service.
    EXPECT_EQ(server.shown.front().body, QStringLiteral("now seen"));

    // No bus at all: nothing, and nothing waits.
    DesktopNotifier unconnected(QDBusConnection(QStringLiteral("no-such-connection")));
    unconnected.notify(QStringLiteral("Ondari 3"), QStringLiteral("nowhere"));
    QTest::qWait(100);
    EXPECT_EQ(unconnected.message_id(), 0u);
    // The running service still has its single message, so the unconnected notifier did not fall
    // back to the session bus.
    EXPECT_EQ(server.shown.size(), 1u);
}

namespace {

class StationMessages : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_PRIVATE_BUS();
        qputenv("ONDARI_HOME", data_.path().toUtf8());
        // With the logo off the windows are up after start(), and toggle_windows() then puts them
        // away.
        SettingsFile::write_text(keys::k_logo_show, QStringLiteral("0"));
    }
    void TearDown() override { qunsetenv("ONDARI_HOME"); }
    TempDataFolder data_;
};

} // namespace

// Where no tray can show the balloon, the desktop's notifications carry it: the
// tray click's balloon, and the new track while the player is put away.
TEST_F(StationMessages, TheStationBalloonBecomesADesktopMessageOnlyWithoutATray)
{
    // A message is due in just one row, without a tray and with the windows put away; each of the
    // other rows changes one of the two.
    const struct {
        const char* name;
        bool tray;
        bool away;
        bool shown;
    } cases[] = {
        {"no tray, put away", false, true, true},
        {"no tray, on screen", false, false, false},
        {"tray, put away", true, true, false},
    };
    for (const auto& c : cases) {
        NotificationServer server;
        ASSERT_TRUE(server.registered());
        // The tray's presence is settled before the window is made.
        TrayForTest tray(c.tray);
        MainWindow main_window;
        main_window.start();
        if (c.away)
            main_window.toggle_windows();
        // The signal is emitted by hand, so the shared state that the message text is built from
        // has to be filled in first.
        shared().link_station = QStringLiteral("Лёд");
        shared().trec_name = QStringLiteral("Artist - Song");
        emit main_window.player()->title_changed(shared().trec_name);
        // A fixed wait, because two of the three cases expect nothing and there is no event to
        // wait for.
        QTest::qWait(300);
        ASSERT_EQ(server.shown.size(), c.shown ? 1u : 0u) << c.name;
        if (c.shown) {
            EXPECT_EQ(server.shown.front().summary, QStringLiteral("Ondari 3"));
            EXPECT_EQ(server.shown.front().body, QStringLiteral("Станция: Лёд\nТрек на станции: Artist - Song"));
        }
        // An empty title (a new station connecting) says nothing.
        emit main_window.player()->title_changed(QString());
        // The count has to stay as it was, whether a message was shown before or not.
        QTest::qWait(100);
        EXPECT_EQ(server.shown.size(), c.shown ? 1u : 0u) << c.name;
    }

    // The balloon of a tray click, with no tray to show it.
    NotificationServer server;
    TrayForTest tray(false);
    MainWindow main_window;
    main_window.start();
    // The windows are on screen here: unlike the message for a new track, this balloon does not
    // depend on their being put away.
    main_window.show_tray_balloon();
    ASSERT_TRUE(wait_until([&] { return !server.shown.empty(); }));
    EXPECT_TRUE(server.shown.front().body.startsWith(QStringLiteral("Станция: ")));
}
