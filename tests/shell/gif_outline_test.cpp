/*
 * Builds small GIFs byte by byte and checks that outline_gif gives the screen size and frame count
 * of a complete file and no value for a broken one. Most refusal cases start from the same
 * builder, with a frame or screen size that does not fit or with the end cut off.
 */
#include "shell/gif_outline.h"

#include <QByteArray>
#include <QList>
#include <QRect>
#include <gtest/gtest.h>

namespace {

// Low byte first, as GIF stores its 16-bit numbers: 30000 (0x7530) becomes 30 75.
QByteArray word(int v)
{
    return QByteArray(1, static_cast<char>(v & 0xFF)) + QByteArray(1, static_cast<char>(v >> 8));
}

// A GIF with a two-colour global table and the given frames, each filled with one
// tiny block of image data.
QByteArray gif(int screen_w, int screen_h, const QList<QRect>& frames, bool extension = false)
{
    // 0x80 announces a global table and its zero size bits mean two colours, so six bytes must
    // follow. The frames or extension then begin at byte 19, which is where the noise case cuts.
    QByteArray out = "GIF89a" + word(screen_w) + word(screen_h) + QByteArray("\x80\x00\x00", 3);
    out += QByteArray(6, '\x7F'); // two colours
    if (extension)
        out += QByteArray("\x21\xF9\x04\x00\x05\x00\x00\x00", 8);
    for (const QRect& f : frames) {
        out += '\x2C' + word(f.x()) + word(f.y()) + word(f.width()) + word(f.height()) + QByteArray(1, '\x00');
        // Code size, a sub-block of two bytes and the zero that ends the data; the explicit length
        // keeps that zero.
        out += QByteArray("\x02\x02\x4C\x01\x00", 5);
    }
    return out + '\x3B';
}

} // namespace

TEST(GifOutline, ReadsTheScreenAndCountsFramesOfACompleteFile)
{
    const auto one = outline_gif(gif(88, 31, {QRect(0, 0, 88, 31)}));
    ASSERT_TRUE(one.has_value());
    EXPECT_EQ(one->screen, QSize(88, 31));
    EXPECT_EQ(one->frames, 1);

    // The last frame ends exactly in the corner, at 87 + 1 and 30 + 1, which is still inside.
    const auto three = outline_gif(gif(88, 31, {QRect(0, 0, 88, 31), QRect(10, 5, 20, 20), QRect(87, 30, 1, 1)}, true));
    ASSERT_TRUE(three.has_value());
    EXPECT_EQ(three->frames, 3);
}

TEST(GifOutline, RefusesWhatADecoderShouldNeverSee)
{
    const QByteArray good = gif(88, 31, {QRect(0, 0, 88, 31)});
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"not a GIF", "<html>counter</html>"},
        {"header only", "GIF89a"},
        {"frame wider than the screen", gif(88, 31, {QRect(0, 0, 30000, 30000)})},
        {"frame taller than a wide screen", gif(88, 31, {QRect(0, 0, 10, 40)})},
        {"frame beyond the screen's edge", gif(88, 31, {QRect(80, 0, 10, 31)})},
        {"empty screen", gif(0, 0, {})},
        {"no trailer", good.left(good.size() - 1)},
        {"cut inside the image data", good.left(good.size() - 4)},
        {"noise after the header", good.left(19) + QByteArray(64, '\x99')},
    };
    // The 40-high frame is below the width of 88, so it has to be held against the height. Cutting
    // four bytes leaves a sub-block length of 2 with no data behind it.
    for (const auto& c : cases)
        EXPECT_FALSE(outline_gif(c.bytes).has_value()) << c.name;
}
