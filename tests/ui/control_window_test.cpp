/*
 * Checks the player's control window and its spectrum display without a sound source or a station.
 * The window tests call its methods or send mouse and key events, then compare the widgets, the
 * emitted signals and the values left in shared(), which the window both reads and writes. The
 * spectrum tests feed made-up bins through a callback and inspect the pixels drawn into the image
 * that shared().vision points to. Because shared() outlives a test, it is reset at the start of
 * each test that depends on it, and a pointer to a local image is cleared before the image goes.
 */
#include "app/shared_values.h"
#include "playback/control_window.h"
#include "playback/spectrum_display.h"
#include "ui/image_button.h"
#include "ui/led_ladder.h"
#include "ui/popup_menu.h"
#include "ui/fonts.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/resource.h>

namespace {

// Resets the process-wide shared values before each test, so that a volume, status text or link
// list set by one test does not reach the next.
class ControlWindowTest : public ::testing::Test {
protected:
    void SetUp() override { reset_shared(); }
};

} // namespace

TEST_F(ControlWindowTest, VolumeSteps)
{
    ControlWindow window;
    QSignalSpy sent(&window, &ControlWindow::volume_percent);
    // A step is 5 and the result stays within 0 to 100: 98 up would be 103 and gives 100, 3 down
    // would be -2 and gives 0.
    const struct {
        int from;
        bool up;
        int expected;
    } cases[] = {{98, true, 100}, {100, true, 100}, {50, true, 55}, {3, false, 0}, {0, false, 0}, {50, false, 45}};
    for (const auto& c : cases) {
        window.set_volume_level(c.from);
        if (c.up)
            window.volume_up();
        else
            window.volume_down();
        EXPECT_EQ(window.volume_ladder()->position(), c.expected) << c.from << (c.up ? " up" : " down");
        EXPECT_EQ(sent.last()[0].toInt(), c.expected);
        EXPECT_EQ(shared().volum_mis, c.expected);
    }
    // The 45% comes from the last case above, 50 stepped down; a case added after it changes both
    // tips.
    EXPECT_EQ(window.volume_up_button()->toolTip(), QStringLiteral("Увеличить уровень громкости (45%)"));
    EXPECT_EQ(window.volume_ladder()->toolTip(), QStringLiteral("Уровень громкости (45%)"));
}

TEST_F(ControlWindowTest, LadderFollowsThePointerWhileHeld)
{
    ControlWindow window;
    LedLadder* ladder = window.volume_ladder();
    QTest::mousePress(ladder, Qt::LeftButton, Qt::NoModifier, QPoint(20, 4));
    EXPECT_EQ(ladder->position(), 49); // 20 / 41 · 100 = 48.8
    // Built by hand so that the held buttons are explicit: a move carries no button of its own,
    // and the left one in the held set is what makes it a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(40, 4), ladder->mapToGlobal(QPointF(40, 4)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(ladder, &move);
    EXPECT_EQ(ladder->position(), 98); // the right end is 98, not 100
    QTest::mouseRelease(ladder, Qt::LeftButton, Qt::NoModifier, QPoint(40, 4));
    // No button is held here. If this move were read, 10 / 41 · 100 = 24.4 would pull the ladder
    // down to 24.
    QMouseEvent after(QEvent::MouseMove, QPointF(10, 4), ladder->mapToGlobal(QPointF(10, 4)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(ladder, &after);
    EXPECT_EQ(ladder->position(), 98); // released: moves are not readings

    // The right button sets the level too, and the left edge gives exactly 0.
    QTest::mousePress(ladder, Qt::RightButton, Qt::NoModifier, QPoint(0, 4));
    EXPECT_EQ(ladder->position(), 0);
}

TEST_F(ControlWindowTest, StatusTextScrollsThroughAndComesBackFromTheRight)
{
    // Must be set before the window is built, because the constructor already draws a frame from
    // it.
    shared().status = QStringLiteral("Подключаюсь к очень длинному названию станции");
    ControlWindow window;
    // The constructor drew the first frame at x = 0.
    EXPECT_EQ(window.status_x(), -3);
    int ticks = 0;
    int lowest = 0;
    // The position jumps to k_status_width once the text has left on the left side. The limit of
    // 1000 ticks turns a text that never comes back into a failure instead of a hang.
    while (window.status_x() != ControlWindow::k_status_width && ticks < 1000) {
        lowest = std::min(lowest, window.status_x());
        window.tick();
        ++ticks;
    }
    ASSERT_LT(ticks, 1000);
    // Measured in the font the status line is expected to use; with another font or size the two
    // bounds below no longer fit.
    const int width = QFontMetrics(skin_font(SkinFont::Arial, 8, false, true)).horizontalAdvance(shared().status);
    // The last position before the jump lies within about a step of the text's full width. With a
    // width of 300 and a step of 3 it must be from -302 to -296.
    EXPECT_GT(lowest, -width - ControlWindow::k_scroll_step);
    EXPECT_LE(lowest, 1 - width + ControlWindow::k_scroll_step);
    window.tick();
    EXPECT_EQ(window.status_x(), ControlWindow::k_status_width - 3);
}

TEST_F(ControlWindowTest, PlayStopAndLinkMenu)
{
    ControlWindow window;
    QSignalSpy play(&window, &ControlWindow::play_requested);
    QSignalSpy stop(&window, &ControlWindow::stop_requested);
    EXPECT_FALSE(window.playing_look());

    // One link per line, ended by CR LF; the break after the last one adds no empty fourth item.
    shared().spisbit = QStringLiteral("1024Кбит\r\n128Кбит\r\n64Кбит\r\n");
    shared().spisbitname = QStringLiteral("1024Кбит");
    window.click_play();
    EXPECT_TRUE(window.playing_look());
    EXPECT_EQ(play.count(), 1);
    EXPECT_EQ(window.link_label()->text(), QStringLiteral("1024Кбит"));
    EXPECT_EQ(window.link_menu()->item_count(), 3);

    // Menu positions count from 0 but lostbit counts from 1, so item 0 stores 1 and item 2 stores
    // 3.
    window.link_menu()->choose(0);
    EXPECT_EQ(shared().lostbit, 1);
    window.link_menu()->choose(2);
    EXPECT_EQ(shared().lostbit, 3);
    // One request from click_play and one from each of the two choices: picking a link also starts
    // playback.
    EXPECT_EQ(play.count(), 3);

    window.click_stop();
    EXPECT_FALSE(window.playing_look());
    EXPECT_EQ(stop.count(), 1);
    window.show_playing_state();
    EXPECT_TRUE(window.playing_look());
    window.show_stopped_state();
    EXPECT_FALSE(window.playing_look());

    // A station with a hundred thousand links, one of them a megabyte long: the menu
    // holds the first ones, in place, and the label stays a label.
    QString many;
    for (int i = 0; i < 100000; ++i)
        many += QStringLiteral("%1Кбит\r\n").arg(i);
    shared().spisbit = QString(1 << 20, u'Ж') + QStringLiteral("\r\n") + many;
    shared().spisbitname = QString(1 << 20, u'Ж');
    window.show_playing_state();
    EXPECT_EQ(window.link_menu()->item_count(), ControlWindow::k_max_link_items);
    EXPECT_LE(window.link_label()->text().size(), ControlWindow::k_max_link_label + 3);
    // The megabyte-long first link keeps its place in the menu, so position 1 is still the second
    // link and stores 2.
    window.link_menu()->choose(1);
    EXPECT_EQ(shared().lostbit, 2);
}

TEST_F(ControlWindowTest, RecordButton)
{
    ControlWindow window;
    QSignalSpy flag(&window, &ControlWindow::recording_flag_changed);
    window.record_button()->click();
    EXPECT_EQ(shared().rec_aktiv, 1);
    // The button stays disabled from the click until recording_ended(), so a second recording
    // cannot be started from it meanwhile.
    EXPECT_FALSE(window.record_button()->isEnabled());
    window.recording_ended(1);
    EXPECT_TRUE(window.record_button()->isEnabled());
    EXPECT_EQ(shared().rec_aktiv, 0);
    // An assertion, because the lines below index both signals: 1 for the start, then 0 for the
    // end.
    ASSERT_EQ(flag.count(), 2);
    EXPECT_EQ(flag[0][0].toInt(), 1);
    EXPECT_EQ(flag[1][0].toInt(), 0);
}

TEST_F(ControlWindowTest, MenusReportTheirItems)
{
    ControlWindow window;
    QSignalSpy main_choice(&window, &ControlWindow::main_menu_choice);
    QSignalSpy close_choice(&window, &ControlWindow::close_menu_choice);
    window.main_menu()->choose(4);
    window.close_menu()->choose(0);
    EXPECT_EQ(main_choice.last()[0].toInt(), 4);
    EXPECT_EQ(close_choice.last()[0].toInt(), 0);
    EXPECT_EQ(window.main_menu()->item_action(2)->text(), QStringLiteral("О программе"));
}

TEST_F(ControlWindowTest, PauseAndBackToTheSongStartAreOfferedWhileAKeptStationPlays)
{
    ControlWindow window;
    // Needed for the visibility checks: a child widget of a hidden window reports itself as not
    // visible.
    window.show();
    QSignalSpy toggled(&window, &ControlWindow::pause_toggled);
    QSignalSpy start(&window, &ControlWindow::title_start_requested);
    QSignalSpy live(&window, &ControlWindow::live_requested);
    // Sends the three shortcuts in turn: Space toggles the pause, Home goes to the song start and
    // End returns to the live sound.
    auto keys = [&window] {
        for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Home, Qt::Key_End})
            QTest::keyClick(&window, key);
    };

    // Nothing plays, or nothing is kept: nothing to hold, and the keys do nothing.
    window.show_past_state(true, false, false, false);
    EXPECT_FALSE(window.pause_button()->isVisible());
    window.click_play();
    window.show_past_state(false, false, false, false);
    EXPECT_FALSE(window.pause_button()->isVisible());
    keys();
    EXPECT_EQ(toggled.count() + start.count() + live.count(), 0);

    // Now both conditions hold, playback and the first flag, which says that the station is kept.
    // Each was tried alone above and left the button hidden.
    window.show_past_state(true, false, false, false);
    EXPECT_TRUE(window.pause_button()->isVisible());
    EXPECT_TRUE(window.title_start_button()->isVisible());
    EXPECT_FALSE(window.title_start_button()->isEnabled()) << "no song start seen yet";
    const QImage pause_look = window.pause_button()->current_picture().toImage();

    window.show_past_state(true, true, true, true);
    EXPECT_NE(window.pause_button()->current_picture().toImage(), pause_look) << "held: the button offers to go on";
    EXPECT_TRUE(window.pause_button()->toolTip().startsWith(QStringLiteral("Продолжить")));
    EXPECT_TRUE(window.title_start_button()->isEnabled());
    window.pause_button()->click();
    window.title_start_button()->click();
    keys();
    // The button and Space count one each, as do the title button and Home; live has only End
    // until the menu adds its own.
    EXPECT_EQ(toggled.count(), 2);
    EXPECT_EQ(start.count(), 2);
    EXPECT_EQ(live.count(), 1);
    window.past_menu()->choose(2);
    EXPECT_EQ(live.count(), 2);

    window.click_stop();
    EXPECT_FALSE(window.pause_button()->isVisible());
}

TEST(SpectrumDisplay, BarHeights)
{
    // The heights fit one pixel per 0.002 of absolute magnitude, rounded down and capped at the
    // maximum of 6: 0.0115 is 5.75 steps and gives 5, -0.004 gives 2, and 0.02 would be 10 but
    // gives 6.
    const struct {
        float magnitude;
        int height;
    } cases[] = {{0.02f, 6}, {0.0019f, 0}, {0.002f, 1}, {0.0115f, 5}, {-0.004f, 2}, {1.0f, 6}};
    for (const auto& c : cases)
        EXPECT_EQ(SpectrumDisplay::bar_height(c.magnitude, 6), c.height) << c.magnitude;
}

TEST(SpectrumDisplay, BarsAndPeaksFallOnePixelAFrame)
{
    reset_shared();
    QImage target(108, 11, QImage::Format_RGB32);
    shared().vision = &target;
    float level = 0.02f;
    bool playing = true;
    SpectrumDisplay display;
    // The callback captures level and playing by reference, so changing them between frames steers
    // the next one. Returning false means that nothing plays.
    display.set_source([&](float* bins) {
        if (!playing)
            return false;
        std::fill(bins, bins + SpectrumDisplay::k_bins, 0.0f);
        bins[5] = level; // bar 0
        return true;
    });
    display.draw_frame();
    EXPECT_EQ(display.bar_levels()[0], 6);
    // The base line is row 9, so a bar 6 high covers rows 4 to 9 and this is its top pixel.
    EXPECT_EQ(QColor(target.pixel(0, 9 - 6 + 1)), QColor(128, 128, 128));
    level = 0;
    // Two silent frames take the bar and its peak from 6 over 5 to 4; neither drops to 0 at once.
    display.draw_frame();
    display.draw_frame();
    EXPECT_EQ(display.bar_levels()[0], 4);
    EXPECT_EQ(display.peak_levels()[0], 4);
    EXPECT_EQ(display.bar_levels()[1], 0);
    // The peak line of a silent bar lies on the base line.
    EXPECT_EQ(QColor(target.pixel(6, 9)), QColor(255, 255, 255));

    // Stopped: only the background, and the levels keep their values.
    playing = false;
    display.draw_frame();
    EXPECT_EQ(display.bar_levels()[0], 4);
    EXPECT_NE(QColor(target.pixel(0, 9)), QColor(255, 255, 255));
    // target is a local image, so the shared pointer must not outlive this test.
    shared().vision = nullptr;
}

TEST(SpectrumDisplay, OnlyAChangedPictureIsPainted)
{
    reset_shared();
    QImage target(108, 11, QImage::Format_RGB32);
    shared().vision = &target;
    float level = 0.02f;
    bool playing = true;
    SpectrumDisplay display;
    display.set_source([&](float* bins) {
        std::fill(bins, bins + SpectrumDisplay::k_bins, 0.0f);
        bins[5] = level;
        return playing;
    });
    // A pixel no frame would paint this colour shows whether a frame was painted.
    const QColor mark(255, 0, 0);
    // Plants the mark afresh, draws one frame and checks that the return value agrees with the
    // picture: a painted frame covers the mark, a skipped one leaves it.
    const auto painted = [&] {
        target.setPixelColor(107, 0, mark);
        const bool changed = display.draw_frame();
        EXPECT_EQ(changed, target.pixelColor(107, 0) != mark);
        return changed;
    };
    EXPECT_TRUE(painted());
    EXPECT_FALSE(painted()) << "bars resting at their height";
    level = 0;
    int falling = 0;
    // painted() comes first in the condition, so each check also draws a frame; the limit of 20
    // only stops a display that never settles.
    while (painted() && falling < 20)
        ++falling;
    // The frames go from height 6 to 5, 4, 3, 2, 1 and 0, which makes six; the seventh changes
    // nothing and ends the loop.
    EXPECT_EQ(falling, 6) << "each frame of the fall is painted, then silence is not";
    playing = false;
    EXPECT_TRUE(painted()) << "the stop clears the bars";
    EXPECT_FALSE(painted());
    QImage background(108, 11, QImage::Format_RGB32);
    background.fill(Qt::blue);
    display.set_background(background);
    // Still stopped, yet the new background alone is enough to force one more painting.
    EXPECT_TRUE(painted()) << "a new background";
    shared().vision = nullptr;
}

// Showing and hiding the window starts and stops its ticks, so a hidden window does no scrolling
// work.
TEST_F(ControlWindowTest, TicksOnlyWhileOnScreen)
{
    ControlWindow window;
    EXPECT_FALSE(window.ticking()) << "created hidden";
    window.show();
    EXPECT_TRUE(window.ticking());
    window.hide();
    EXPECT_FALSE(window.ticking());
}

TEST_F(ControlWindowTest, AHugeStatusTextCostsLittleOnEveryTick)
{
    // A station named with a megabyte of text: the status line shows it as any
    // other, but only a screenful of it is measured, drawn and offered as a tip.
    shared().status = QStringLiteral("Станция-") + QString(1 << 20, u'Ж') + QStringLiteral(" (Трек)");
    ControlWindow window;
    QElapsedTimer clock;
    clock.start();
    constexpr int k_ticks = 50;
    for (int tick = 0; tick < k_ticks; ++tick)
        window.tick();
    const qint64 elapsed = clock.elapsed();
    // Before the text was cut these ticks took about 20 s offscreen; now about 25 ms.
    EXPECT_LT(elapsed, 500) << elapsed << " ms for " << k_ticks << " ticks";
    const QString tip = window.status_area()->toolTip();
    EXPECT_LE(tip.size(), 600);
    EXPECT_TRUE(tip.startsWith(QStringLiteral("Станция-ЖЖЖ")));

    // Between its own ticks the window leaves the thread idle: a second of real
    // ticks costs a small part of a second of processor time.
    const auto thread_cpu_ms = [] {
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000LL
               + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
    };
    const long long cpu_before = thread_cpu_ms();
    QTest::qWait(1000);
    const long long cpu_ms = thread_cpu_ms() - cpu_before;
    EXPECT_LT(cpu_ms, 300) << cpu_ms << " ms of processor time in a second";

    // A new text is taken up at the next tick.
    shared().status = QStringLiteral("Станция-Короткое (Трек)");
    window.tick();
    // A short text is offered as the tip whole, so the cut applies to long ones only.
    EXPECT_EQ(window.status_area()->toolTip(), shared().status);
}
