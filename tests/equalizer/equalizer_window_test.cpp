/*
 * Drives the equalizer window through its real widgets and checks the result in three places: the
 * labels and slider pixels, the working file on disk, and the set_eq_band texts it sends. Slider
 * positions run from 0 to 30 with 15 as flat, so a label shows the position minus 15. Each test
 * gets its own temporary data folder, and the working file has to be written before the window is
 * built, because the window takes its first positions from it. The last test goes through the main
 * window instead, to check that the menu and a newly opened stream reach the equalizer.
 */
#include "app/main_window.h"
#include "catalogue/station_list_window.h"
#include "equalizer/equalizer_window.h"
#include "shell/settings_file.h"
#include "test_support.h"
#include "ui/image_button.h"
#include "ui/led_ladder.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QString u(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// The variable is set before a test body builds a window and removed before data_ is destroyed.
// The equalizer folder is made up front so that write_working has somewhere to put its file.
class EqualizerWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("ONDARI_HOME", data_.path().toUtf8());
        QDir().mkpath(data_.file(QStringLiteral("data/equalizer")));
    }
    void TearDown() override { qunsetenv("ONDARI_HOME"); }

    void write_working(const char* text) { data_.write(QStringLiteral("data/equalizer/Default.ini"), text); }
    // Bands count from 0 in the code but from 1 in the file, so band 3 is read from key 4.
    int stored(int band) const
    {
        return SettingsFile::read_integer(EqualizerState::working_file(), u("Equalizer"), QString::number(band + 1));
    }

    TempDataFolder data_;
};

// How many of a slider's 20 LEDs are lit, read from its pixels.
int lit_leds(LedLadder* slider)
{
    // grab() renders the widget even while its window is hidden, so the tests need not show it.
    const QImage image = slider->grab().toImage();
    int lit = 0;
    for (int i = 0; i < 20; ++i) {
        // LED 0 is the lowest. The LEDs are 3 px apart, so i = 0 samples y = 62 and i = 19 samples
        // y = 5. A pixel in neither of the two colours fails the test instead of counting as
        // unlit.
        const QColor c = image.pixelColor(7, 5 + 3 * (19 - i));
        if (c == QColor(255, 255, 191))
            ++lit;
        else
            EXPECT_EQ(c, QColor(140, 140, 140)) << "LED " << i;
    }
    return lit;
}

} // namespace

TEST_F(EqualizerWindowTest, ControlsStandWhereTheFaceHasRoomForThem)
{
    // Covers both ends of the range and, through the absent key 3, the flat default: positions 0,
    // 30 and 15 give -15, 15 and 0 on the labels, and 0, 20 and 10 lit LEDs.
    write_working("[Equalizer]\r\n1=0\r\n2=30\r\n");
    EqualizerWindow window;
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.size(), QSize(380, 200));
    EXPECT_EQ(window.windowTitle(), u("Form"));
    EXPECT_FALSE(window.mask().isEmpty());
    EXPECT_FALSE(window.mask().contains(QPoint(0, 0))); // the white corner is cut away
    EXPECT_EQ(window.band_panel()->geometry(), QRect(11, 39, 359, 154));
    EXPECT_EQ(window.close_button()->geometry(), QRect(353, 7, 19, 19));
    EXPECT_EQ(window.close_button()->toolTip(), u("Скрыть список"));
    EXPECT_EQ(window.preset_box()->geometry(), QRect(5, 131, 135, 21));
    EXPECT_EQ(window.preset_box()->toolTip(), u("Сохраненные позиции эквалайзера"));
    EXPECT_TRUE(window.preset_box()->isEditable());
    EXPECT_EQ(window.add_button()->geometry(), QRect(142, 131, 20, 21));
    EXPECT_EQ(window.add_button()->toolTip(), u("Добавить"));
    EXPECT_EQ(window.delete_button()->geometry(), QRect(167, 131, 20, 21));
    EXPECT_EQ(window.delete_button()->toolTip(), u("Удалить"));
    // Where each band's slider and label stand on the panel's picture.
    const struct {
        // The spacing is uneven (38 px, but 39 and then 37 at the end) and some labels sit 1 px
        // off their slider, so the places are listed, not computed.
        int slider_left, label_left;
    } bands[9] = {{17, 17}, {55, 54}, {93, 93}, {131, 131}, {169, 170}, {207, 207}, {245, 244}, {284, 284}, {321, 321}};
    for (int band = 0; band < 9; ++band) {
        SCOPED_TRACE(band);
        EXPECT_EQ(window.slider(band)->geometry(), QRect(bands[band].slider_left, 33, 15, 65));
        EXPECT_EQ(window.value_label(band)->pos(), QPoint(bands[band].label_left, 100));
    }
    // The working file's positions are on the sliders and labels from the start.
    EXPECT_EQ(window.value_label(0)->text(), u("-15"));
    EXPECT_EQ(window.value_label(1)->text(), u("15"));
    EXPECT_EQ(window.value_label(2)->text(), u("0"));
    EXPECT_EQ(lit_leds(window.slider(0)), 0);
    EXPECT_EQ(lit_leds(window.slider(1)), 20);
    EXPECT_EQ(lit_leds(window.slider(2)), 10);
}

TEST(EqualizerSlider, PointerHeightGivesPosition)
{
    // The height is 65 px and the result is rounded to the nearest position: y = 33 gives 30 -
    // 15.23 = 14.77, so 15, while y = 34 gives 14.31, so 14.
    const struct {
        int y, position;
    } cases[] = {{0, 30}, {1, 30}, {32, 15}, {33, 15}, {34, 14}, {64, 0}, {63, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(EqualizerWindow::position_at(c.y), c.position) << c.y;
}

TEST_F(EqualizerWindowTest, ClicksSetAndResetOneBand)
{
    EqualizerWindow window;
    QSignalSpy sent(&window, &EqualizerWindow::set_eq_band);

    // A single left click sets the band from where it landed.
    // 10 px from the top: 30 - 10/65 * 30 = 25.4, position 25 (+10 dB).
    QTest::mouseClick(window.slider(3), Qt::LeftButton, {}, QPoint(7, 10));
    EXPECT_EQ(window.value_label(3)->text(), u("10"));
    EXPECT_EQ(stored(3), 25);
    // 60 px: 2.3, position 2 (-13 dB) on the 9000 Hz band.
    QTest::mouseClick(window.slider(5), Qt::LeftButton, {}, QPoint(7, 60));
    // Only a lower bound and the last text are checked, so a click may send its band more than
    // once.
    ASSERT_GE(sent.count(), 2);
    EXPECT_EQ(sent.last()[0].toString(), u("-13|9000"));

    // A drag follows the pointer while the button is down, and only then.
    QTest::mousePress(window.slider(3), Qt::LeftButton, {}, QPoint(7, 40));
    // A move event names no button of its own; the held one is in the buttons argument, which is
    // all that tells this drag from the hover below.
    QMouseEvent move(QEvent::MouseMove, QPointF(7, 0), window.slider(3)->mapToGlobal(QPointF(7, 0)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.slider(3), &move);
    EXPECT_EQ(stored(3), 30);
    QTest::mouseRelease(window.slider(3), Qt::LeftButton, {}, QPoint(7, 0));
    // If this were taken for a drag, y = 64 would store position 0 instead of leaving 30.
    QMouseEvent hover(QEvent::MouseMove, QPointF(7, 64), window.slider(3)->mapToGlobal(QPointF(7, 64)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(window.slider(3), &hover);
    EXPECT_EQ(stored(3), 30);

    // A right click puts only that band back to the middle.
    sent.clear();
    // As a left click, y = 5 would give position 28; 15 shows that the height is ignored.
    QTest::mouseClick(window.slider(5), Qt::RightButton, {}, QPoint(7, 5));
    EXPECT_EQ(window.value_label(5)->text(), u("0"));
    EXPECT_EQ(stored(5), 15);
    EXPECT_EQ(stored(3), 30);
    ASSERT_EQ(sent.count(), 1);
    EXPECT_EQ(sent[0][0].toString(), u("0|9000"));
}

TEST_F(EqualizerWindowTest, PresetBoxSavesChoosesAndDeletes)
{
    // Deleting moves a preset to the trash instead of erasing it, so the data home is pointed into
    // the test's folder first.
    qputenv("XDG_DATA_HOME", data_.file(QStringLiteral("xdg")).toUtf8());
    EqualizerWindow window;
    QComboBox* box = window.preset_box();
    EXPECT_EQ(box->count(), 1);
    EXPECT_EQ(box->itemText(0), u("Преднастройки"));

    window.state().set_position(0, 27);
    box->lineEdit()->setText(u("Рок"));
    QTest::mouseClick(window.add_button(), Qt::LeftButton);
    EXPECT_EQ(box->count(), 2);
    EXPECT_EQ(box->itemText(1), u("Рок"));
    EXPECT_EQ(box->currentText(), QString()); // rebuilt, the field is empty

    // Moves the band away from the saved 27, or the 12 expected below would already be on the
    // label.
    window.state().set_position(0, 15);
    box->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, which Qt keeps for a user's choice, so the test
    // emits it by hand.
    emit box->activated(1);
    EXPECT_EQ(window.value_label(0)->text(), u("12"));
    EXPECT_EQ(box->currentIndex(), 1);
    EXPECT_EQ(box->currentText(), u("Рок"));

    // A new window (as after a restart) lists the preset and shows the working bands.
    {
        EqualizerWindow again;
        EXPECT_EQ(again.preset_box()->itemText(1), u("Рок"));
        EXPECT_EQ(again.value_label(0)->text(), u("12"));
    }

    QTest::mouseClick(window.delete_button(), Qt::LeftButton);
    EXPECT_EQ(box->count(), 1);
    EXPECT_FALSE(QFileInfo::exists(EqualizerState::preset_file(u("Рок"))));
    qunsetenv("XDG_DATA_HOME");
}

TEST_F(EqualizerWindowTest, CloseButtonHidesTheWindow)
{
    EqualizerWindow window;
    window.show_equalizer();
    // A new window starts hidden, so without this check the last expectation could pass with a
    // dead close button.
    ASSERT_TRUE(window.isVisible());
    QTest::mouseClick(window.close_button(), Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(EqualizerWindowTest, OpacityRuleApplies)
{
    EqualizerWindow window;
    window.set_opacity(200);
    EXPECT_TRUE(window.is_layered());
    EXPECT_NEAR(window.windowOpacity(), 200 / 255.0, 0.01);
    window.set_opacity(255);
    EXPECT_FALSE(window.is_layered());
    // 0x1FF is 511, whose low byte is 255: fully opaque, hence not layered.
    window.set_opacity(0x1FF); // only the low byte counts
    EXPECT_FALSE(window.is_layered());
}

TEST_F(EqualizerWindowTest, MainWindowRoutesMenuAndNewStreams)
{
    // Stored before the main window is built, so the setting is in place when start() runs.
    SettingsFile::write_text(keys::k_logo_show, QStringLiteral("0"));
    MainWindow main_window;
    main_window.start();
    EqualizerWindow* equalizer = main_window.equalizer_window();
    ASSERT_FALSE(equalizer->isVisible());
    main_window.main_menu_choice(0);
    EXPECT_TRUE(equalizer->isVisible());

    // A new stream takes the working file's bands, and the sliders show them.
    write_working("[Equalizer]\r\n9=3\r\n");
    // The file changed while the window was already open, so only a reread on this signal can
    // bring the label to 3 - 15 = -12. The label is checked right after the emit, so the route has
    // to finish within it.
    emit main_window.station_list_window()->stream_opened();
    EXPECT_EQ(equalizer->value_label(8)->text(), u("-12"));

    QTest::mouseClick(equalizer->close_button(), Qt::LeftButton);
    EXPECT_FALSE(equalizer->isVisible());
}
