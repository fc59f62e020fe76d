/*
 * Exercises how the windows are placed, stuck together, hidden, shown and reached from the menus,
 * and compares the result on screen with shared() and the settings file. Two table tests call
 * WindowSticking alone; most of the others build a MainWindow on a temporary data folder. Changes
 * go in through window moves, menu choices and buttons, and come out as signals, positions,
 * shared() fields and stored text. Options reach the file at once but positions only after a rest
 * time, so a test has to wait or call exit_program() before it reads a position back.
 */
#include "app/main_window.h"
#include "catalogue/station_list_window.h"
#include "equalizer/equalizer_window.h"
#include "playback/control_window.h"
#include "shell/about_window.h"
#include "shell/settings_file.h"
#include "shell/settings_window.h"
#include "shell/tray_icon.h"
#include "shell/update_dialog.h"
#include "shell/window_sticking.h"
#include "test_support.h"
#include "ui/image_button.h"
#include "ui/led_ladder.h"
#include "ui/popup_menu.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("ONDARI_HOME", data_.path().toUtf8());
        // With the logo off, start() shows the working windows before it returns, so the tests can
        // look at them straight away.
        SettingsFile::write_text(keys::k_logo_show, QStringLiteral("0"));
    }
    void TearDown() override { qunsetenv("ONDARI_HOME"); }
    TempDataFolder data_;
};

} // namespace

TEST(WindowSticking, CaptureZone)
{
    // The list belongs 70 pixels below the control window, here at (100, 270). The zone starts 10
    // pixels before that place and ends just short of 10 pixels after it on both axes: x from 90
    // to 109, y from 260 to 279. So 109 is caught and 110 is not.
    const QPoint control(100, 200);
    const struct {
        QPoint list;
        bool captured;
    } cases[] = {
        {{90, 260}, true},  {{100, 270}, true}, {{109, 279}, true}, {{90, 259}, false},
        {{90, 280}, false}, {{110, 270}, false}, {{89, 270}, false}, {{100, 100}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WindowSticking::in_capture_zone(control, c.list), c.captured) << c.list.x() << "," << c.list.y();
}

TEST_F(ShellTest, FirstStartPlacesAndSticking)
{
    MainWindow main_window;
    main_window.start();
    ControlWindow* control = main_window.control_window();
    StationListWindow* list = main_window.station_list_window();
    EXPECT_EQ(control->pos(), QPoint(0, 105));
    EXPECT_EQ(list->x(), 0);

    // Dropped near its place the list snaps under the control window.
    control->move(100, 200);
    // This is the outermost corner of the capture zone around (100, 270), so the snap moves the
    // list 10 pixels right and 10 down.
    list->move(90, 260);
    EXPECT_EQ(list->pos(), QPoint(100, 270));
    EXPECT_EQ(shared().prilip_true, 1);
    // The stuck state is written at once, unlike the positions, so it can be read without a wait.
    EXPECT_EQ(SettingsFile::read_integer(keys::k_stuck), 1);
    // Positions are written once the window has rested, not at every step.
    EXPECT_NE(SettingsFile::read_text(keys::k_list_top), QStringLiteral("270"));
    QTest::qWait(WindowSticking::k_rest_ms + 100);
    EXPECT_EQ(SettingsFile::read_text(keys::k_list_top), QStringLiteral("270"));

    // While stuck it follows, and both positions are saved; a drag of many steps
    // writes the file once.
    // (Timers, such as the player's volume restore, may write before the drag.)
    QTest::qWait(20);
    // The modification time stands in for a count of writes. The loop below does not run the event
    // loop, so no rest timer can fire between the moves; a changed time would mean that a move
    // wrote the file directly.
    const QDateTime before = QFileInfo(shared().setting_link).lastModified();
    for (int step = 0; step <= 100; ++step)
        control->move(200 + step, 50);
    EXPECT_EQ(QFileInfo(shared().setting_link).lastModified(), before);
    // The last step puts the control window at 200 + 100 = 300 across and 50 down; the list hangs
    // 70 below it, at 120.
    EXPECT_EQ(list->pos(), QPoint(300, 120));
    QTest::qWait(WindowSticking::k_rest_ms + 100);
    EXPECT_EQ(SettingsFile::read_text(keys::k_control_left), QStringLiteral("300"));
    EXPECT_EQ(SettingsFile::read_text(keys::k_list_left), QStringLiteral("300"));

    // Dragged away it comes loose and stays where it is.
    list->move(600, 400);
    EXPECT_EQ(shared().prilip_true, 0);
    EXPECT_EQ(SettingsFile::read_integer(keys::k_stuck), 0);
    // The list must not follow this move, and nothing waits for the rest time after it, so the new
    // position is still pending when exit_program() is called.
    control->move(320, 60);
    EXPECT_EQ(list->pos(), QPoint(600, 400));
    // Closing the program writes what has not rested yet.
    main_window.exit_program();
    EXPECT_EQ(SettingsFile::read_text(keys::k_control_left), QStringLiteral("320"));

    // With sticking switched off nothing moves the other and the state is not written.
    main_window.settings_window()->options().set_list_sticking(false);
    // The 7 is a marker: any write of the stuck state during the move below would replace it. The
    // target (325, 130) lies inside the zone around (320, 130), so with sticking on the list would
    // have snapped 5 pixels to the left.
    SettingsFile::write_integer(keys::k_stuck, 7);
    list->move(325, 130);
    EXPECT_EQ(list->pos(), QPoint(325, 130));
    EXPECT_EQ(SettingsFile::read_integer(keys::k_stuck), 7);
}

TEST(WindowSticking, FitOnScreens)
{
    const QList<QRect> one{QRect(0, 0, 800, 600)};
    // The second screen spans x 800 to 1823 and y 100 to 867, so the area under the first screen,
    // from y 600 on, belongs to neither. A window at (2500, 50) is brought to the right edge of
    // the second screen, 1824 - 212 = 1612, and down to its top at 100.
    const QList<QRect> two{QRect(0, 0, 800, 600), QRect(800, 100, 1024, 768)};
    // A window stays where it is if at least 20 pixels show both across and down; otherwise it is
    // moved fully onto the nearest screen. At x 780 exactly 800 - 780 = 20 pixels show; at 781
    // only 19 do, and the window goes to 800 - 212 = 588. When the window is taller than the
    // screen, the top edge wins over the bottom one. An empty screen list changes nothing.
    const struct {
        const char* name;
        QList<QRect> screens;
        QRect window;
        QPoint placed;
    } cases[] = {
        {"inside stays", one, {100, 200, 212, 70}, {100, 200}},
        {"20 pixels showing is enough", one, {780, 580, 212, 70}, {780, 580}},
        {"19 across is not", one, {781, 300, 212, 70}, {588, 300}},
        {"19 down is not", one, {300, 581, 212, 70}, {300, 530}},
        {"far right and below", one, {5000, 5000, 212, 70}, {588, 530}},
        {"far left and above", one, {-5000, -5000, 212, 70}, {0, 0}},
        {"above only", one, {300, -60, 212, 70}, {300, 0}},
        {"taller than the screen keeps its top in", one, {-5000, 5000, 212, 900}, {0, 0}},
        {"on the second screen stays", two, {1500, 700, 212, 70}, {1500, 700}},
        {"the nearest screen takes it", two, {2500, 50, 212, 70}, {1612, 100}},
        {"in the gap below the first screen", two, {100, 700, 212, 70}, {100, 530}},
        {"no screen: left alone", {}, {5000, 5000, 212, 70}, {5000, 5000}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WindowSticking::fit_on_screens(c.window, c.screens).topLeft(), c.placed) << c.name;
}

// Damaged numbers in the file: every window still shows on the screen, and the file
// holds afterwards the numbers the program uses.
TEST_F(ShellTest, DamagedStoredNumbersGiveVisibleWindowsAndAreWrittenNormalised)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Too large even for a 64-bit integer. The rows expect it to count as a very big number and be
    // cut to the upper limit, not to fail and become 0.
    const QString huge = QStringLiteral("99999999999999999999");
    // Text that is no number gives 0, while leading digits are kept, as in 300px. A list that is
    // stuck has less room than a free one. On a screen 600 high starting at 0, with the control
    // window at 90, bottom() is 599 and the list gets 599 - 90 - 70 + 1 = 440 rows; the 1 is added
    // because QRect::bottom() is the last row inside the rectangle.
    const struct {
        const char* name;
        QList<std::pair<SettingKey, QString>> stored;
        QList<std::pair<SettingKey, QString>> after; // besides the positions checked below
    } cases[] = {
        {"huge height", {{keys::k_list_height, huge}}, {{keys::k_list_height, QString::number(screen.height())}}},
        {"negative height", {{keys::k_list_height, QStringLiteral("-5000")}}, {{keys::k_list_height, QStringLiteral("0")}}},
        {"minus zero height", {{keys::k_list_height, QStringLiteral("-0")}}, {{keys::k_list_height, QStringLiteral("0")}}},
        {"height that is no number", {{keys::k_list_height, QStringLiteral("abc")}}, {{keys::k_list_height, QStringLiteral("0")}}},
        {"height with trailing text", {{keys::k_list_height, QStringLiteral("300px")}}, {{keys::k_list_height, QStringLiteral("300")}}},
        {"huge positions",
         {{keys::k_control_left, huge}, {keys::k_control_top, huge}, {keys::k_list_left, huge}, {keys::k_list_top, huge}},
         {}},
        {"far right and below",
         {{keys::k_control_left, QStringLiteral("5000")}, {keys::k_control_top, QStringLiteral("5000")},
          {keys::k_list_left, QStringLiteral("5000")}, {keys::k_list_top, QStringLiteral("5000")}},
         {}},
        {"far left and above",
         {{keys::k_control_left, QStringLiteral("-5000")}, {keys::k_control_top, QStringLiteral("-5000")},
          {keys::k_list_left, QStringLiteral("-2147483648")}, {keys::k_list_top, QStringLiteral("-5000")}},
         {}},
        {"positions that are no number",
         {{keys::k_control_left, QStringLiteral("abc")}, {keys::k_control_top, QStringLiteral("-0")},
          {keys::k_list_left, QStringLiteral("x")}, {keys::k_list_top, QStringLiteral("2147483647")}},
         {}},
        {"stuck state beyond 1", {{keys::k_stuck, huge}}, {{keys::k_stuck, QStringLiteral("1")}}},
        {"stuck state negative", {{keys::k_stuck, QStringLiteral("-7")}}, {{keys::k_stuck, QStringLiteral("0")}}},
        {"stuck pair far off",
         {{keys::k_stuck, QStringLiteral("1")}, {keys::k_control_left, QStringLiteral("5000")},
          {keys::k_control_top, QStringLiteral("5000")}, {keys::k_list_height, huge}},
         {{keys::k_stuck, QStringLiteral("1")},
          {keys::k_list_height, QString::number(screen.height() - WindowSticking::k_stick_offset)}}},
        {"stuck under a control in place, list as tall as the screen",
         {{keys::k_stuck, QStringLiteral("1")}, {keys::k_control_left, QStringLiteral("100")},
          {keys::k_control_top, QStringLiteral("90")}, {keys::k_list_height, huge}},
         {{keys::k_stuck, QStringLiteral("1")},
          {keys::k_list_height, QString::number(screen.bottom() - 90 - WindowSticking::k_stick_offset + 1)}}},
        {"stuck, list off, control in place",
         {{keys::k_stuck, QStringLiteral("1")}, {keys::k_control_left, QStringLiteral("100")},
          {keys::k_control_top, QStringLiteral("90")}, {keys::k_list_left, QStringLiteral("-5000")},
          {keys::k_list_top, QStringLiteral("5000")}},
         {{keys::k_stuck, QStringLiteral("1")}}},
        {"huge volume", {{keys::k_sound_volume, QStringLiteral("2.14748e+07")}}, {{keys::k_sound_volume, QStringLiteral("1")}}},
        {"negative volume", {{keys::k_sound_volume, QStringLiteral("-3")}}, {{keys::k_sound_volume, QStringLiteral("0")}}},
        {"huge opacity", {{keys::k_opacity, huge}}, {{keys::k_opacity, QStringLiteral("255")}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDataFolder data;
        // Replaces the folder set by SetUp() for this row only, so damaged values of one row
        // cannot leak into the next.
        qputenv("ONDARI_HOME", data.path().toUtf8());
        SettingsFile::write_text(keys::k_logo_show, QStringLiteral("0"));
        for (const auto& [key, value] : c.stored)
            SettingsFile::write_text(key, value);
        {
            // The inner scope destroys the window while ONDARI_HOME still names this row's folder
            // and before that folder is removed.
            MainWindow main_window;
            ControlWindow* control = main_window.control_window();
            StationListWindow* list = main_window.station_list_window();
            // Attached before start(), so the signal awaited further down cannot be missed.
            QSignalSpy volume(list, &StationListWindow::volume_level);
            main_window.start();
            for (QWidget* window : {static_cast<QWidget*>(control), static_cast<QWidget*>(list)}) {
                // Only the part inside the available area counts. Each window must show the
                // minimum in both directions; a thin strip along an edge is not enough to get hold
                // of it.
                const QRect seen = screen.intersected(window->geometry());
                EXPECT_GE(seen.width(), WindowSticking::k_min_visible) << window->x() << "," << window->y();
                EXPECT_GE(seen.height(), WindowSticking::k_min_visible) << window->x() << "," << window->y();
                EXPECT_LE(window->height(), screen.height());
            }
            // Holds for any row that ends up stuck, also where the stored list position was far
            // away from the control window: the pair has to agree exactly, not just lie within the
            // capture zone.
            if (shared().prilip_true == 1) {
                EXPECT_EQ(list->pos(), control->pos() + QPoint(0, WindowSticking::k_stick_offset));
                // One that could not fit under the control window anywhere keeps its
                // grip on the screen.
                if (list->height() > screen.height() - WindowSticking::k_stick_offset) {
                    EXPECT_LE(list->geometry().bottom(), screen.bottom());
                }
            }
            // The volume is read back a moment after the start.
            ASSERT_TRUE(wait_until([&] { return volume.count() == 1; }));
            // Read before exit_program(), so the corrected positions must have reached the file
            // while the program runs, not just when it closes.
            EXPECT_EQ(SettingsFile::read_text(keys::k_control_left), QString::number(control->x()));
            EXPECT_EQ(SettingsFile::read_text(keys::k_control_top), QString::number(control->y()));
            EXPECT_EQ(SettingsFile::read_text(keys::k_list_left), QString::number(list->x()));
            EXPECT_EQ(SettingsFile::read_text(keys::k_list_top), QString::number(list->y()));
            for (const auto& [key, value] : c.after)
                EXPECT_EQ(SettingsFile::read_text(key), value) << key.section << "/" << key.key;
            main_window.exit_program();
        }
        // Back to the folder of the fixture before the row's own folder disappears at the end of
        // this pass.
        qputenv("ONDARI_HOME", data_.path().toUtf8());
    }
}

TEST_F(ShellTest, RestoresStoredPositions)
{
    SettingsFile::write_text(keys::k_control_left, QStringLiteral("40"));
    SettingsFile::write_text(keys::k_control_top, QStringLiteral("77px"));
    MainWindow main_window;
    // start() is not called: the constructor alone has to put the window in its stored place. The
    // 77px in the file counts as 77.
    EXPECT_EQ(main_window.control_window()->pos(), QPoint(40, 77));
}

TEST_F(ShellTest, TrayVolumeItems)
{
    // Item 4 adds 10 and item 5 takes 10 away, held between 0 and 100: 95 gives 100, not 105, and
    // 5 gives 0, not -5. Items 7, 9 and 12 set 0, 25 and 100 whatever the current volume is. The
    // answer -1 means that the item does not concern the volume, so a caller must check for it
    // before using the result.
    const struct {
        int item;
        int current;
        int expected;
    } cases[] = {{4, 95, 100}, {4, 50, 60}, {4, 90, 100}, {5, 5, 0}, {5, 50, 40}, {5, 10, 0},
                 {7, 80, 0},   {9, 80, 25}, {12, 0, 100}, {13, 50, -1}, {6, 50, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(tray_volume_for_item(c.item, c.current), c.expected) << c.item << " at " << c.current;

    MainWindow main_window;
    main_window.start();
    // Sets the base for the relative step directly: item 4 must then give 50 + 10 = 60, in the
    // signal as well as on the ladder.
    shared().volum_mis = 50;
    QSignalSpy volume(main_window.control_window(), &ControlWindow::volume_percent);
    main_window.tray_menu()->choose(4);
    EXPECT_EQ(volume.last()[0].toInt(), 60);
    EXPECT_EQ(main_window.control_window()->volume_ladder()->position(), 60);
    main_window.tray_menu()->choose(10);
    EXPECT_EQ(shared().volum_mis, 50);
}

TEST_F(ShellTest, TrayTipIsCut)
{
    TrayIcon icon(QIcon(), QString(70, u'x'));
    EXPECT_EQ(icon.tip().size(), 63);
    // This text has 60 characters, the line break counted as two, and so stays below the limit of
    // 63. The limit goes by QString characters; in UTF-8 the Cyrillic letters would take two bytes
    // each and pass it.
    const QString tip = QStringLiteral("Клик  левой кнопкой - ИНФОРМАЦИЯ\r\nКлик правой кнопкой - МЕНЮ");
    EXPECT_EQ(TrayIcon::cut_tip(tip), tip);
}

// The counter decides what a toggle does, not what is visible: at 0 it hides both windows and goes
// to 1, at 1 it shows them and returns to 0. That is why a toggle after the menu's own show finds
// the counter at 1 and shows the windows a second time.
TEST_F(ShellTest, WindowToggleAndListToggleShareTheirCounter)
{
    MainWindow main_window;
    main_window.start();
    ControlWindow* control = main_window.control_window();
    StationListWindow* list = main_window.station_list_window();

    main_window.toggle_windows(); // hide both
    EXPECT_FALSE(control->isVisible());
    EXPECT_FALSE(list->isVisible());
    main_window.toggle_windows(); // show both
    EXPECT_TRUE(control->isVisible());
    EXPECT_TRUE(list->isVisible());

    main_window.toggle_windows(); // hide
    main_window.tray_menu()->choose(13); // "Развернуть" shows without touching the counter
    EXPECT_TRUE(control->isVisible());
    main_window.toggle_windows(); // the counter goes back to 0: show again
    EXPECT_TRUE(control->isVisible());
    EXPECT_EQ(main_window.window_toggle_counter(), 0);

    // The list button hides, then shows the list.
    emit control->list_button_clicked();
    EXPECT_FALSE(list->isVisible());
    emit control->list_button_clicked();
    EXPECT_TRUE(list->isVisible());

    // After a hide through the toggle, the list button's next use shows the list.
    main_window.toggle_windows();
    main_window.show_windows();
    // Hidden directly, without the button. The button's first use above hid the list; here its
    // next use has to be a show, because the toggle before has already counted as the hide. If the
    // button hid once more, the list would stay invisible and the check below would fail.
    list->hide();
    emit control->list_button_clicked();
    EXPECT_TRUE(list->isVisible());
}

TEST_F(ShellTest, MenuItemsReachTheirWindows)
{
    MainWindow main_window;
    main_window.start();
    ControlWindow* control = main_window.control_window();
    control->main_menu()->choose(0);
    EXPECT_TRUE(main_window.equalizer_window()->isVisible());
    control->main_menu()->choose(1);
    EXPECT_TRUE(main_window.settings_window()->isVisible());
    control->main_menu()->choose(2);
    EXPECT_TRUE(main_window.about_window()->isVisible());
    // Hidden again so that the check on the tray item cannot pass on the window opened by the main
    // menu.
    main_window.about_window()->hide();
    main_window.tray_menu()->choose(14);
    EXPECT_TRUE(main_window.about_window()->isVisible());

    // Tray items 2 and 1 act through the control window, which changes its look and sends the
    // request itself, so both spies sit on it.
    QSignalSpy stop(control, &ControlWindow::stop_requested);
    QSignalSpy play(control, &ControlWindow::play_requested);
    main_window.tray_menu()->choose(2);
    EXPECT_TRUE(control->playing_look());
    EXPECT_EQ(play.count(), 1);
    main_window.tray_menu()->choose(1);
    EXPECT_FALSE(control->playing_look());
    EXPECT_EQ(stop.count(), 1);
}

TEST_F(ShellTest, OpacityReachesEveryWindowInOrder)
{
    MainWindow main_window;
    main_window.start();
    SettingsWindow* settings = main_window.settings_window();
    // From 254 a single click ends at 255, where no window is layered any more.
    settings->options().set_opacity(254);
    settings->more_opaque_button()->click();
    const QList<SkinnedWindow*> windows{settings,
                                        main_window.equalizer_window(),
                                        main_window.about_window(),
                                        main_window.update_dialog(),
                                        main_window.control_window(),
                                        main_window.station_list_window()};
    for (SkinnedWindow* w : windows)
        EXPECT_FALSE(w->is_layered()) << w->windowTitle().toStdString();
    EXPECT_EQ(SettingsFile::read_text(keys::k_opacity), QStringLiteral("255"));

    // The order of delivery.
    QStringList order;
    for (SkinnedWindow* w : windows) {
        // Connected only after the first click, so the list holds the deliveries of the second one
        // alone.
        QObject::connect(w, &SkinnedWindow::opacity_applied, [&order, w] { order.append(w->windowTitle()); });
    }
    // This click has to lead to a value other than 255, because a window ignores a value it
    // already has.
    settings->less_opaque_button()->click();
    QStringList expected;
    for (SkinnedWindow* w : windows)
        expected.append(w->windowTitle());
    EXPECT_EQ(order, expected);
    EXPECT_TRUE(main_window.station_list_window()->is_layered());
}

TEST_F(ShellTest, SettingsWindowWritesAtOnce)
{
    MainWindow main_window;
    main_window.start();
    SettingsWindow* settings = main_window.settings_window();
    // Nothing was stored for this option, so the box shows the default, which is on.
    EXPECT_TRUE(settings->updates_box()->isChecked());
    settings->updates_box()->click();
    EXPECT_EQ(SettingsFile::read_text(keys::k_check_updates), QStringLiteral("0"));
    EXPECT_EQ(shared().obnovlenie, 0);

    // The letters are typed into the field like a user would, with no confirmation afterwards: the
    // file has to follow the field by itself.
    QTest::keyClicks(settings->folder_field(), QStringLiteral("ab"));
    EXPECT_EQ(SettingsFile::read_text(keys::k_rec_folder), settings->folder_field()->text());
    EXPECT_TRUE(shared().folder_rec.endsWith(QStringLiteral("ab")));

    // Stands in for the folder dialog, which would block the test waiting for a user.
    settings->choose_folder = [](const QString&) { return QStringLiteral("/music/Записи"); };
    settings->findChildren<ImageButton*>().size(); // the browse button is one of them
    // The browse button is found by its tooltip, so a change of that text would leave the loop
    // without a click.
    for (ImageButton* b : settings->findChildren<ImageButton*>()) {
        if (b->toolTip() == QStringLiteral("Обзор"))
            b->click();
    }
    EXPECT_EQ(settings->folder_field()->text(), QStringLiteral("/music/Записи"));
    EXPECT_EQ(SettingsFile::read_text(keys::k_rec_folder), QStringLiteral("/music/Записи"));

    settings->choose_folder = [](const QString&) { return QString(); }; // cancelled
    for (ImageButton* b : settings->findChildren<ImageButton*>()) {
        if (b->toolTip() == QStringLiteral("Обзор"))
            b->click();
    }
    // An empty answer keeps the stored folder instead of clearing it.
    EXPECT_EQ(SettingsFile::read_text(keys::k_rec_folder), QStringLiteral("/music/Записи"));

    settings->rate_list()->setCurrentIndex(0);
    // setCurrentIndex() does not send activated, which Qt keeps for choices made by the user, so
    // the test sends it itself.
    emit settings->rate_list()->activated(0);
    // The file holds the index of the entry, while shared() holds its text.
    EXPECT_EQ(SettingsFile::read_text(keys::k_sample_rate), QStringLiteral("0"));
    EXPECT_EQ(shared().frez, QStringLiteral("22000"));

    EXPECT_EQ(settings->opacity_bar()->toolTip(), QStringLiteral("Прозрачность программы (250 из 255)"));
    // 250 * 49 / 255 is 48.04, cut to 48, so one of the 49 LEDs stays dark at 250.
    EXPECT_EQ(LedLadder::lit_count(250, 49, 255), 48);
}
