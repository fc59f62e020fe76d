#include "artwork.h"
#include "kit.h"

#include <QFontMetricsF>

namespace skin {
namespace {

// Menu and tab pictures keep their own alpha: the menu draws them over its
// picture column and its highlight alike.
QImage picture(Glyph glyph, const QColor& ink = kGlyph)
{
    QImage img(16, 16, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    Pen p(img);
    drawGlyph(p, glyph, QRectF(1, 1, 14, 14), ink);
    return img;
}

// The strip down a menu's left edge: amber darkening to brown, the name
// reading upwards from its foot.
QImage menuStrip()
{
    QImage img(9, 300, QImage::Format_RGB32);
    Pen p(img);
    p.fillRect(img.rect(), vertical(img.rect(), kShade, kOutline));
    p.setRenderHint(QPainter::Antialiasing, false);
    QColor gleam = kGleam;
    gleam.setAlpha(90);
    p.setPen(gleam);
    p.drawLine(0, 0, 0, img.height() - 1);
    p.setPen(kOutline.darker(130));
    p.drawLine(img.width() - 1, 0, img.width() - 1, img.height() - 1);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QFont f = font(kTahoma, 8, true);
    p.setFont(f);
    p.setPen(kHighlight);
    p.translate(7, img.height() - 6);
    p.rotate(-90);
    p.drawText(QPointF(0, 0), QStringLiteral("Ondari 3"));
    return img;
}

// Numbers the player reserves but never shows: a plain amber token.
QImage spare()
{
    QImage img(16, 16, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    Pen p(img);
    p.setPen(QPen(kOutline, 1));
    p.setBrush(vertical(QRectF(3, 3, 10, 10), kHighlight, kSkin));
    p.drawRoundedRect(QRectF(3.5, 3.5, 9, 9), 2.5, 2.5);
    return img;
}

QImage icon(bool recording)
{
    QImage img(64, 64, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    Pen p(img);
    drawEmblem(p, QPointF(32, 32), 31);
    if (recording) {
        // A red record badge, ringed so that it stands off the emblem.
        const QPointF c(47.5, 47.5);
        p.setPen(QPen(kGleam, 3));
        QRadialGradient red(c - QPointF(4, 4), 16);
        red.setColorAt(0, kRecordLight);
        red.setColorAt(0.6, kRecord);
        red.setColorAt(1, kRecord.darker(130));
        p.setBrush(red);
        p.drawEllipse(c, 13.5, 13.5);
        p.setPen(QPen(kOutline, 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, 15.2, 15.2);
    }
    return img;
}

// The emblem alone, drawn at each size rather than scaled, so small ones stay sharp.
QImage desktopIcon(int size)
{
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    Pen p(img);
    drawEmblem(p, QPointF(size / 2.0, size / 2.0), size / 2.0 - size / 64.0);
    return img;
}

}  // namespace

void drawPictures(Artwork& art)
{
    const QColor exit = kRecord.darker(125);
    // Close menu: minimise to the tray, quit.
    art.put(18, picture(Glyph::Minimize));
    art.put(19, picture(Glyph::Power, exit));
    // Main menu: equalizer, settings, about, web site, exit.
    art.put(28, picture(Glyph::Equalizer));
    art.put(29, picture(Glyph::Gear));
    art.put(30, picture(Glyph::Info));
    art.put(31, picture(Glyph::Globe));
    art.put(32, picture(Glyph::Power, exit));
    // Station list context menu: add, edit, delete.
    art.put(72, picture(Glyph::Plus));
    art.put(73, picture(Glyph::Pencil));
    art.put(74, picture(Glyph::Bin));
    // Tray menu: the playback submenu and its first item.
    art.put(84, picture(Glyph::Play));
    art.put(85, picture(Glyph::Stop));
    // The pause menu: pause or go on, the start of the song, the live edge.
    art.put(210, picture(Glyph::Pause));
    art.put(211, picture(Glyph::Play));
    art.put(212, picture(Glyph::TitleStart));
    art.put(213, picture(Glyph::Live));
    art.put(214, menuStrip());
    // Settings tabs: interface, sound, recording.
    art.put(103, picture(Glyph::Window));
    art.put(104, picture(Glyph::Speaker));
    art.put(105, picture(Glyph::Record, kRecord));

    for (int n : {20, 33, 40, 75, 86})
        art.put(n, menuStrip());
    for (int n : {21, 22, 23, 69, 70, 71})
        art.put(n, spare());

    art.images[QStringLiteral("icons/ICON0.png")] = icon(false);
    art.images[QStringLiteral("icons/ICON3.png")] = icon(true);
    for (int size : kDesktopIconSizes)
        art.images[desktopIconPath(size)] = desktopIcon(size);
}

}  // namespace skin
