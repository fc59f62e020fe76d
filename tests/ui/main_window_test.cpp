/*
 * Drives a whole MainWindow through start-up with and without the logo, its two timers, the
 * opacity setting and a data folder that refuses writes. Settings are written before the
 * MainWindow is built, so that start() finds them. The tests of the two timers deliver ticks by
 * hand, and only the last test waits in real time, because it needs the delayed position writes to
 * be tried as well.
 */
#include "app/main_window.h"
#include "catalogue/catalogue_ui_support.h"
#include "catalogue/station_list_window.h"
#include "playback/control_window.h"
#include "shell/settings_file.h"
#include "shell/settings_window.h"
#include "shell/window_sticking.h"
#include "test_support.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class MainWindowTest : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so every test has a data folder of its own and no
    // settings carry over.
    void SetUp() override { qputenv("ONDARI_HOME", data_.path().toUtf8()); }
    void TearDown() override { qunsetenv("ONDARI_HOME"); }
    TempDataFolder data_;
};

} // namespace

TEST_F(MainWindowTest, WithoutLogoTheWorkingWindowsAppearAtOnce)
{
    SettingsFile::write_text(keys::k_logo_show, QStringLiteral("0"));
    MainWindow main_window;
    // The spy is attached before start(), because the first update_check_due is sent while start()
    // runs.
    QSignalSpy due(&main_window, &MainWindow::update_check_due);
    main_window.start();
    EXPECT_TRUE(main_window.started());
    EXPECT_FALSE(main_window.isVisible());
    EXPECT_TRUE(main_window.control_window()->isVisible());
    EXPECT_TRUE(main_window.station_list_window()->isVisible());
    EXPECT_EQ(due.count(), 1);
    EXPECT_TRUE(main_window.update_timer().isActive());
}

TEST_F(MainWindowTest, LogoFillsInFiftyTicksThenGivesWay)
{
    // No logo option is stored here: a missing key counts as logo on. The main window itself is
    // the logo.
    MainWindow main_window;
    main_window.start();
    EXPECT_TRUE(main_window.isVisible());
    EXPECT_EQ(main_window.size(), QSize(270, 120));
    EXPECT_FALSE(main_window.control_window()->isVisible());
    EXPECT_EQ(main_window.logo_timer().interval(), 18);

    QSignalSpy finished(&main_window, &MainWindow::start_up_finished);
    // Starting at 1, the loop delivers one tick fewer than k_logo_ticks, and the single tick after
    // it must end the logo. The timeout is invoked by name since QTimer keeps that signal private;
    // a direct connection runs the slots before the call returns.
    for (int tick = 1; tick < MainWindow::k_logo_ticks; ++tick)
        QMetaObject::invokeMethod(&main_window.logo_timer(), "timeout", Qt::DirectConnection);
    EXPECT_EQ(finished.count(), 0);
    EXPECT_FALSE(main_window.started());
    QMetaObject::invokeMethod(&main_window.logo_timer(), "timeout", Qt::DirectConnection);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(main_window.isVisible());
    EXPECT_FALSE(main_window.logo_timer().isActive());
    EXPECT_TRUE(main_window.control_window()->isVisible());

    // The settings file now holds all eight options.
    EXPECT_EQ(SettingsFile::read_text(keys::k_logo_show), QStringLiteral("1"));
    EXPECT_EQ(SettingsFile::read_text(keys::k_open_folder_rec), QStringLiteral("1"));
}

TEST_F(MainWindowTest, UpdateCheckEveryThirtyMinutes)
{
    SettingsFile::write_text(keys::k_logo_show, QStringLiteral("0"));
    MainWindow main_window;
    main_window.start();
    // Attached after start(), so the check made at start is not counted.
    QSignalSpy due(&main_window, &MainWindow::update_check_due);
    EXPECT_EQ(main_window.update_timer().interval(), 60000);
    // One tick is 60000 ms: 29 of them must stay silent and the 30th, at 30 minutes, asks for the
    // check.
    for (int tick = 0; tick < 29; ++tick)
        QMetaObject::invokeMethod(&main_window.update_timer(), "timeout", Qt::DirectConnection);
    EXPECT_EQ(due.count(), 0);
    QMetaObject::invokeMethod(&main_window.update_timer(), "timeout", Qt::DirectConnection);
    EXPECT_EQ(due.count(), 1);
}

TEST_F(MainWindowTest, OpacityReachesEveryWindow)
{
    // A window at 255 is fully opaque and not layered, so the flag shows whether the stored value
    // arrived.
    SettingsFile::write_text(keys::k_opacity, QStringLiteral("255"));
    SettingsFile::write_text(keys::k_logo_show, QStringLiteral("0"));
    MainWindow main_window;
    main_window.start();
    EXPECT_FALSE(main_window.control_window()->is_layered());
    EXPECT_FALSE(main_window.station_list_window()->is_layered());
}

// A data folder that takes no writes: the user hears of it once, and the program
// goes on with what it holds. The next run tells again.
TEST_F(MainWindowTest, AnUnwritableSettingsFileIsToldOncePerRun)
{
    SettingsFile::write_text(keys::k_logo_show, QStringLiteral("0"));
    // Declared outside the loop, so its messages add up over both runs.
    FakePrompter prompter;
    // The file named is the first one that failed: the equalizer's working file is
    // written before setting.ini at start.
    const QString told_start = QStringLiteral("Не удалось сохранить настройки в файл\r\n") + data_.path();
    const QString told_end = QStringLiteral("\r\nИзменения пропадут после выхода из программы.");
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        // Declared before the window, so it is destroyed after it and writes still fail while the
        // window closes.
        FullDiskAfter unwritable(0);
        ASSERT_TRUE(unwritable.active());
        MainWindow main_window;
        main_window.start();
        ControlWindow* control = main_window.control_window();
        // Writes of every kind: the options at start, the volume, a move, an option.
        control->set_volume_level(40);
        control->move(50, 60);
        main_window.settings_window()->options().set_check_updates(false);
        // Waits past the rest time, so that the delayed write of the position fails too, without a
        // second message.
        QTest::qWait(WindowSticking::k_rest_ms + 700);
        EXPECT_TRUE(control->isVisible());
        EXPECT_EQ(control->pos(), QPoint(50, 60));
        EXPECT_EQ(shared().obnovlenie, 0);
        // One new message per run: 1 after the first, 2 after the second. The assertion also
        // protects the back() calls below from an empty list.
        ASSERT_EQ(prompter.shown.size(), static_cast<std::size_t>(run));
        EXPECT_EQ(prompter.shown.back().caption, QStringLiteral("Ondari"));
        EXPECT_TRUE(prompter.shown.back().text.startsWith(told_start)) << prompter.shown.back().text.toStdString();
        EXPECT_TRUE(prompter.shown.back().text.endsWith(told_end));
        // The opening and the ending bring one line feed each, so exactly one file name stands
        // between them.
        EXPECT_EQ(prompter.shown.back().text.count(u'\n'), 2);
    }
}
