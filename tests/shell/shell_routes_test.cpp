/*
 * Drives a whole MainWindow against a local ShellServer, from start-up, menus and clicks through
 * to the update dialog and the about window. The fixture points the update and counter addresses
 * at that server through environment variables, and the tests read the outcome from its request
 * log and from the widgets. The environment and shared() are common to the whole process, so a
 * test that wants another configuration sets its variable first and then builds a new window.
 */
#include "app/main_window.h"
#include "app/shared_values.h"
#include "playback/control_window.h"
#include "shell/about_window.h"
#include "shell/settings_file.h"
#include "shell/update_check.h"
#include "shell/update_dialog.h"
#include "shell/usage_counter.h"
#include "shell_server.h"
#include "test_support.h"
#include "ui/image_button.h"
#include "ui/popup_menu.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace {

class ShellRoutes : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server_.running());
        qputenv("ONDARI_HOME", data_.path().toUtf8());
        SettingsFile::write_text(keys::k_logo_show, QStringLiteral("0"));
        // The answer's fields are split by '>': 1500 becomes the size in the dialog, 3.0.2 the
        // version and the third field the download link. The server hands this file out under
        // /files/newer/, the folder that update_ points at.
        server_.put(QStringLiteral("newer/ver_ondari_3.txt"), "1500>3.0.2>http://127.0.0.1/x>Fixes");
    }
    void TearDown() override { qunsetenv("ONDARI_HOME"); }

    // Members are built in this order: the data folder resets the shared values first, and the
    // server must exist before update_ and counter_ ask it for their addresses.
    TempDataFolder data_;
    ShellServer server_;
    ScopedEnv update_{"ONDARI_UPDATE_URL", server_.url(QStringLiteral("files/newer/"))};
    ScopedEnv counter_{"ONDARI_COUNTER_URL", server_.url(QStringLiteral("gif/still/"))};
    ScopedEnv id_{"ONDARI_COUNTER_ID", QStringLiteral("4242")};
    ScopedEnv site_{"ONDARI_SITE_URL", QString()};
};

} // namespace

TEST_F(ShellRoutes, TheDueCheckFetchesAlwaysAndAnnouncesOnlyWhenTheUserWantsIt)
{
    // Each pass builds its own window, so a dialog shown in the first pass cannot be mistaken for
    // one in the second.
    for (const int wanted : {1, 0}) {
        MainWindow main_window;
        shared().obnovlenie = wanted;
        QSignalSpy ended(main_window.update_check(), &UpdateCheck::check_ended);
        // The log runs on across both passes, so only the growth counts: the second pass starts
        // with one request already there.
        const auto before = server_.requests().size();
        emit main_window.update_check_due();
        ASSERT_TRUE(ended.wait(10000));
        EXPECT_EQ(server_.requests().size(), before + 1);
        EXPECT_EQ(main_window.update_dialog()->isVisible(), wanted == 1);
        if (wanted == 1) {
            EXPECT_EQ(main_window.update_dialog()->version_caption()->text(), QStringLiteral("Версия: Ondari 3.0.2"));
            EXPECT_EQ(main_window.update_dialog()->size_caption()->text(), QStringLiteral("Размер: 1500 Кб"));
            EXPECT_TRUE(main_window.update_dialog()->text_box()->toPlainText().contains(
                QStringLiteral("Ссылка для скачивания:\"http://127.0.0.1/x\"")));
        }
    }
}

TEST_F(ShellRoutes, StartUpAsksForTheCounterOnceAndChecksForUpdates)
{
    MainWindow main_window;
    main_window.start();
    // Both requests run through the event loop, which this wait keeps turning; the log is read
    // only once neither is busy.
    QTRY_VERIFY_WITH_TIMEOUT(!main_window.usage_counter()->busy() && !main_window.update_check()->busy(), 10000);
    QStringList counter_requests;
    for (const QString& r : server_.requests())
        if (r.startsWith(QStringLiteral("/gif/still/counter?id=4242;")))
            counter_requests.append(r);
    EXPECT_EQ(counter_requests.size(), 1);
    EXPECT_TRUE(server_.requests().contains(QStringLiteral("/files/newer/ver_ondari_3.txt")));
    // The picture is there before the window is first opened.
    EXPECT_FALSE(main_window.about_window()->isVisible());
    EXPECT_EQ(main_window.about_window()->counter_image().size(), QSize(88, 31));

    // A click on the picture asks again.
    main_window.about_window()->show_about(1);
    // Created after the start-up request has ended, so the only end it can report is that of the
    // request made by the click.
    QSignalSpy ended(main_window.usage_counter(), &UsageCounter::request_ended);
    QTest::mouseClick(main_window.about_window()->picture_box(), Qt::LeftButton);
    ASSERT_TRUE(ended.wait(10000));
    // One request from start-up and one from the click.
    EXPECT_EQ(server_.requests().filter(QStringLiteral("/gif/still/counter")).size(), 2);

    // The logo carries the same version the check compares.
    bool labelled = false;
    for (const QLabel* label : main_window.findChildren<QLabel*>())
        labelled = labelled || label->text() == QStringLiteral("v.3.0.1b");
    EXPECT_TRUE(labelled);
}

TEST_F(ShellRoutes, BothMenusOpenTheAboutWindowWhichClosesByItsButton)
{
    MainWindow main_window;
    PopupMenu* main_menu = main_window.control_window()->main_menu();
    const std::function<void()> openers[] = {
        [&] { main_menu->choose(2); },              // "О программе"
        [&] { main_window.tray_menu()->choose(14); }, // "Помощь"
    };
    // Each pass ends with the window closed, so the second opener also starts from a hidden
    // window.
    for (const auto& open : openers) {
        open();
        ASSERT_TRUE(main_window.about_window()->isVisible());
        QTest::mouseClick(main_window.about_window()->close_button(), Qt::LeftButton);
        EXPECT_FALSE(main_window.about_window()->isVisible());
    }
}

TEST_F(ShellRoutes, TheAboutWindowShowsACounterOnlyWhenOneIsConfigured)
{
    {
        MainWindow main_window;
        main_window.about_window()->show_about(1);
        EXPECT_TRUE(main_window.about_window()->picture_box()->isVisible());
    }
    // Overrides the fixture's 4242 with an empty account while the counter address stays set; the
    // window below is built after the change.
    ScopedEnv no_account("ONDARI_COUNTER_ID", QString());
    MainWindow main_window;
    main_window.about_window()->show_about(1);
    EXPECT_FALSE(main_window.about_window()->picture_box()->isVisible());
    EXPECT_FALSE(main_window.about_window()->heading()->isVisible());
}

TEST_F(ShellRoutes, TheSiteItemsAreGreyedWithoutASite)
{
    {
        MainWindow main_window;
        EXPECT_EQ(main_window.tray_menu()->item_action(15)->text(), QStringLiteral("На сайт"));
        EXPECT_FALSE(main_window.tray_menu()->item_enabled(15));
        EXPECT_EQ(main_window.control_window()->main_menu()->item_action(3)->text(), QStringLiteral("Сайт"));
        EXPECT_FALSE(main_window.control_window()->main_menu()->item_enabled(3));
        // The neighbouring item stays enabled, which shows that the missing site greys its own
        // item and not the whole menu.
        EXPECT_TRUE(main_window.control_window()->main_menu()->item_enabled(2));
    }
    ScopedEnv site("ONDARI_SITE_URL", QStringLiteral("http://127.0.0.1/"));
    MainWindow main_window;
    EXPECT_TRUE(main_window.tray_menu()->item_enabled(15));
    EXPECT_TRUE(main_window.control_window()->main_menu()->item_enabled(3));
}
