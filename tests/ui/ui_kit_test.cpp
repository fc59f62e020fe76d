/*
 * Checks the parts of the skinned interface one at a time, without a MainWindow: window shape and
 * opacity, LED ladders, menu numbering, button pictures and the reading of the skin's own
 * pictures. Most pictures are painted in memory, so that the expected masks and colours can be
 * worked out by hand. A window takes its size and mask from its face and a button its size from
 * its pictures, so set_face() and set_pictures() come before any check that depends on them.
 */
#include "ui/image_button.h"
#include "ui/led_ladder.h"
#include "ui/popup_menu.h"
#include "ui/skin.h"
#include "ui/skinned_window.h"

#include <QFile>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

TEST(SkinnedWindow, ShapeIsThePictureWithoutTheKeyColour)
{
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(skin::k_colour);
    QPainter p(&picture);
    p.fillRect(0, 0, 5, 10, skin::k_magenta_key); // a cut-away left strip
    p.fillRect(15, 0, 1, 1, skin::k_magenta_key); // and one corner pixel
    // Painting has to be finished before the picture is converted to a pixmap.
    p.end();

    SkinnedWindow window;
    window.set_face(QPixmap::fromImage(picture), skin::k_magenta_key);
    EXPECT_EQ(window.size(), QSize(20, 10));
    const QRegion shape = window.mask();
    EXPECT_FALSE(shape.contains(QPoint(0, 0)));
    EXPECT_FALSE(shape.contains(QPoint(4, 9)));
    EXPECT_FALSE(shape.contains(QPoint(15, 0)));
    EXPECT_TRUE(shape.contains(QPoint(5, 0)));
    EXPECT_TRUE(shape.contains(QPoint(15, 1)));
    EXPECT_TRUE(shape.contains(QPoint(19, 9)));
    // The strip takes columns 0 to 4, which leaves 15 columns from x 5. The missing corner pixel
    // does not shrink the bounds, as row 0 has other pixels left.
    EXPECT_EQ(shape.boundingRect(), QRect(5, 0, 15, 10));
}

TEST(SkinnedWindow, OpacityRule)
{
    // Only the low eight bits of the value count: 511 becomes 255, fully opaque and not layered,
    // and 300 becomes 300 - 256 = 44.
    const struct {
        int value;
        bool layered;
        double opacity;
    } cases[] = {{255, false, 1.0}, {250, true, 250 / 255.0}, {50, true, 50 / 255.0}, {511, false, 1.0}, {300, true, 44 / 255.0}};
    for (const auto& c : cases) {
        SkinnedWindow window;
        window.set_opacity(c.value);
        EXPECT_EQ(window.is_layered(), c.layered) << c.value;
        // The tolerance is smaller than one opacity step, 1 / 255 or about 0.0039, so a
        // neighbouring value would fail.
        EXPECT_NEAR(window.windowOpacity(), c.opacity, 0.002) << c.value;
    }

    // The same value twice in a row does nothing the second time.
    SkinnedWindow window;
    window.set_opacity(200);
    // Changes the opacity behind set_opacity(). If the repeated 200 were applied again, the result
    // would be 200 / 255, about 0.78, instead of 0.5.
    window.setWindowOpacity(0.5);
    window.set_opacity(200);
    EXPECT_NEAR(window.windowOpacity(), 0.5, 0.002);
    window.set_opacity(201);
    EXPECT_NEAR(window.windowOpacity(), 201 / 255.0, 0.002);
}

TEST(SkinnedWindow, APressOnAButtonIsTheButtonsWhicheverMouseButtonItIs)
{
    SkinnedWindow window;
    QPixmap face(60, 30);
    face.fill(skin::k_colour);
    window.set_face(face, skin::k_white_key);
    auto* button = new ImageButton(&window);
    QPixmap picture(16, 16);
    picture.fill(Qt::red);
    button->set_pictures(picture, picture, picture);
    button->move(10, 10);
    // A button with a menu of its own, as the pause control has.
    button->setContextMenuPolicy(Qt::CustomContextMenu);
    QSignalSpy menus(button, &QWidget::customContextMenuRequested);
    QSignalSpy clicks(button, &QAbstractButton::clicked);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    for (const Qt::MouseButton other : {Qt::RightButton, Qt::MiddleButton}) {
        // The point is the middle of the button. If the press got through to the window, the
        // window would grab the mouse to be dragged.
        QTest::mousePress(button, other, Qt::NoModifier, QPoint(8, 8));
        // The window is not carried off: the next click is the button's.
        EXPECT_EQ(QWidget::mouseGrabber(), nullptr) << other;
        QTest::mouseRelease(button, other, Qt::NoModifier, QPoint(8, 8));
    }
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(8, 8));
    // The right and middle presses must not count as clicks, so only the left one is seen.
    EXPECT_EQ(clicks.count(), 1);

    // The background still moves the window.
    QTest::mousePress(&window, Qt::LeftButton, Qt::NoModifier, QPoint(50, 25));
    EXPECT_EQ(QWidget::mouseGrabber(), &window);
    QTest::mouseRelease(&window, Qt::LeftButton, Qt::NoModifier, QPoint(50, 25));
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
}

TEST(LedLadder, LitCounts)
{
    // The count is position * count / maximum, rounded down. Position 4 of 100 gives 0.8 and
    // lights nothing; 99 gives 19.8 and lights 19, so the last LED comes on only at the maximum.
    const struct {
        const char* ladder;
        int count;
        int maximum;
        int position;
        int lit;
    } cases[] = {
        {"volume", 20, 100, 0, 0},     {"volume", 20, 100, 4, 0},     {"volume", 20, 100, 5, 1},
        {"volume", 20, 100, 50, 10},   {"volume", 20, 100, 95, 19},   {"volume", 20, 100, 99, 19},
        {"volume", 20, 100, 100, 20},  {"equalizer", 20, 30, 15, 10}, {"equalizer", 20, 30, 30, 20},
        {"equalizer", 20, 30, 0, 0},   {"opacity", 49, 255, 255, 49}, {"opacity", 49, 255, 250, 48},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LedLadder::lit_count(c.position, c.count, c.maximum), c.lit) << c.ladder << " at " << c.position;
}

TEST(LedLadder, Geometry)
{
    LedLadder volume;
    volume.resize(41, 8);
    // LEDs are 1 pixel wide with a 1 pixel gap after a margin of 1, so LED n starts at 1 + 2n and
    // the last one at 39.
    EXPECT_EQ(volume.led_rect(0), QRect(1, 1, 1, 6));
    EXPECT_EQ(volume.led_rect(19), QRect(39, 1, 1, 6));

    LedLadder band;
    LedLadder::Look look;
    look.orientation = Qt::Vertical;
    look.gap = 2;
    look.maximum = 30;
    band.set_look(look);
    // With a gap of 2 each LED takes 3 rows: 20 of them need 60 of the 65, and the 5 left over
    // stay at the top. Vertical ladders count upwards, so LED 19 is at 62 - 19 * 3 = 5.
    band.resize(15, 65);
    EXPECT_EQ(band.led_rect(0), QRect(1, 62, 13, 1));  // bottom
    EXPECT_EQ(band.led_rect(19), QRect(1, 5, 13, 1)); // top, below the 5 spare pixels

    // Painting shows the lit LEDs in the lit colour.
    volume.set_position(50);
    const QImage shot = volume.grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(1, 3)), QColor(Qt::black));
    EXPECT_EQ(QColor(shot.pixel(21, 3)), QColor(255, 202, 20)); // LED 10, unlit
    EXPECT_EQ(QColor(shot.pixel(2, 3)), QColor(255, 202, 20));  // the gap
}

TEST(PopupMenu, ChoosingReportsTheItemNumber)
{
    PopupMenu menu;
    // The brackets enclose the submenu of the item before them and get no number, but the
    // separator does: the numbers run from 0 to 5 in text order, through the submenu.
    menu.set_items(QStringLiteral("Проигрывание\r\n(\r\nСтоп\r\nПлей\r\n)\r\nЗвук\r\n-\r\nВыход"));
    EXPECT_EQ(menu.item_count(), 6);
    QSignalSpy chosen(&menu, &PopupMenu::item_chosen);
    QSignalSpy captions(&menu, &PopupMenu::item_caption);
    menu.choose(2);
    menu.choose(0); // a submenu owner reports nothing
    menu.choose(4); // nor does a separator
    menu.choose(5);
    ASSERT_EQ(chosen.count(), 2);
    EXPECT_EQ(chosen[0][0].toInt(), 2);
    EXPECT_EQ(chosen[1][0].toInt(), 5);
    EXPECT_EQ(captions[1][0].toString(), QStringLiteral("Выход"));

    // Item pictures go to captioned items in item order, separators skipped.
    PopupMenu::Look look;
    // Three pictures are used up by items 0, 1 and 2, which leaves item 3 without one.
    QPixmap a(16, 16), b(16, 16), c(16, 16);
    look.item_pictures = {a, b, c};
    menu.set_look(look);
    EXPECT_FALSE(menu.item_action(0)->icon().isNull());
    EXPECT_FALSE(menu.item_action(2)->icon().isNull());
    EXPECT_TRUE(menu.item_action(3)->icon().isNull());
}

TEST(ImageButton, ShowsThePictureOfItsState)
{
    QPixmap normal(10, 10), over(10, 10), pressed(10, 10), disabled(10, 10);
    normal.fill(Qt::red);
    over.fill(Qt::green);
    pressed.fill(Qt::blue);
    disabled.fill(Qt::gray);
    ImageButton button;
    button.set_pictures(normal, over, pressed, disabled);
    EXPECT_EQ(button.size(), QSize(10, 10));
    // Copies of a pixmap share their cache key, so equal keys mean the very picture that was set.
    EXPECT_EQ(button.current_picture().cacheKey(), normal.cacheKey());
    button.setDown(true);
    EXPECT_EQ(button.current_picture().cacheKey(), pressed.cacheKey());
    // Released first, so that the disabled picture is checked on a button that is not pressed.
    button.setDown(false);
    button.setEnabled(false);
    EXPECT_EQ(button.current_picture().cacheKey(), disabled.cacheKey());
}

TEST(SkinPictures, AreReadWithoutLoadingAnyImagePlugin)
{
    // A plugin loaded to be asked about our PNGs costs the start-up its loading, under
    // the loader's lock; Qt reads PNG itself.
    const skin::AheadDecoding ahead;
    EXPECT_FALSE(skin::icon(0).pixmap(32, 32).isNull());
    EXPECT_FALSE(skin::bitmap(54).isNull());
    EXPECT_FALSE(skin::logo().isNull());
    // Linux lists here every file mapped into the process, so a loaded plugin shows up by its
    // path. It has to be read after the pictures above were fetched; a plugin loaded earlier in
    // the same process would count as well.
    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    EXPECT_FALSE(mapped.contains("/imageformats/")) << "an image plugin was loaded";
}
