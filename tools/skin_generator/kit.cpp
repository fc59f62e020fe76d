/*
 * Builds window faces, headings and button pictures from paths, palette colours and glyphs. A Face
 * turns its silhouette into a yes or no mask, paints the body and edge, and keeps the mask so that
 * finished() can restore the key after more drawing through image(). drawButton paints a button's
 * body over its background and then calls a ButtonContent with the box and ink for that state;
 * glyphContent and captionContent make such callbacks. The helpers that draw on a passed painter
 * leave its pen, brush and font as they found them.
 */
#include "kit.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace skin {

// Paints straight into the target, which must outlive the Pen. Painting ends when the Pen is
// destroyed.
Pen::Pen(QImage& target) : QPainter(&target)
{
    setRenderHint(QPainter::Antialiasing, true);
    setRenderHint(QPainter::TextAntialiasing, true);
    setRenderHint(QPainter::SmoothPixmapTransform, true);
}

QPainterPath roundedRect(const QRectF& r, double radius)
{
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
}

QLinearGradient vertical(const QRectF& r, const QColor& top, const QColor& bottom)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    return g;
}

void drawWellFrame(QPainter& p, const QRect& well)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    // One pixel larger on each side, so the frame surrounds the well and covers none of its
    // pixels.
    const QRect ring = well.adjusted(-1, -1, 1, 1);
    p.setPen(kOutline);
    p.setBrush(Qt::NoBrush);
    // A one pixel pen makes drawRect cover one pixel more than the given width and height. For a
    // well at (10, 10) of 20 by 20, the ring covers 9 to 30, which takes a rectangle of width 21.
    p.drawRect(ring.adjusted(0, 0, -1, -1));
    // Gleam below and right of the ring makes the well read as recessed.
    p.setPen(kGleam);
    // QRect's bottom() is the last row inside it, so adding 1 gives the first row outside the
    // ring, row 31 for a ring that ends at 30.
    p.drawLine(ring.left() + 1, ring.bottom() + 1, ring.right() + 1, ring.bottom() + 1);
    p.drawLine(ring.right() + 1, ring.top() + 1, ring.right() + 1, ring.bottom());
    p.restore();
}

void drawEngraved(QPainter& p, const QPointF& baseline, const QString& text, const QFont& font,
                  const QColor& ink, const QColor& light)
{
    p.save();
    p.setFont(font);
    p.setPen(light);
    // The light copy must come first: the ink then covers all but the sliver that shows one pixel
    // below.
    p.drawText(baseline + QPointF(0, 1), text);
    p.setPen(ink);
    p.drawText(baseline, text);
    p.restore();
}

void drawHeading(QPainter& p, const QPoint& topLeft, Glyph glyph, const QString& title)
{
    const QFont f = headingFont();
    const QFontMetricsF fm(f);
    const QRectF icon(topLeft.x(), topLeft.y(), 15, 15);
    drawGlyph(p, glyph, icon.translated(0, 1), kGleam);
    drawGlyph(p, glyph, icon, glyph == Glyph::Record ? kRecord : kOutline);
    // Centres the text's height on the icon. With topLeft.y() at 0, ascent 12 and descent 3, the
    // baseline is 7.5 + 4.5 = 12. Rounding it keeps the text on whole pixels.
    const double baseline = icon.center().y() + (fm.ascent() - fm.descent()) / 2.0;
    drawEngraved(p, QPointF(icon.right() + 5, std::round(baseline)), title, f);
}

void drawEmblem(QPainter& p, const QPointF& centre, double radius)
{
    p.save();
    QRadialGradient body(centre - QPointF(radius * 0.35, radius * 0.45), radius * 1.45);
    body.setColorAt(0, kGleam);
    body.setColorAt(0.35, kHighlight);
    body.setColorAt(0.75, kSkin);
    body.setColorAt(1, kShade);
    const double rim = std::max(1.2, radius * 0.07);
    p.setPen(QPen(kOutline, rim));
    p.setBrush(body);
    // Half of the rim falls outside the ellipse, so shrinking by that half makes the outer edge
    // land on radius. For radius 10 the rim is 1.2 and the ellipse 9.4.
    p.drawEllipse(centre, radius - rim / 2, radius - rim / 2);
    const double s = radius * 1.5;
    drawGlyph(p, Glyph::Broadcast, QRectF(centre.x() - s / 2, centre.y() - s / 2, s, s), kGlyph);
    p.restore();
}

void drawWatermark(QPainter& p, const QRectF& box, Glyph glyph)
{
    QColor ink = kDeepShade;
    ink.setAlpha(40);
    drawGlyph(p, glyph, box, ink);
}

QPainterPath faceSilhouette(QSize size, double radius)
{
    return roundedRect(QRectF(0, 0, size.width(), size.height()), radius);
}

// The silhouette is in pixel coordinates of the image. The mask is stored row by row as y * width
// + x, the same formula that inside() uses, so both must change together.
Face::Face(QSize size, const QPainterPath& silhouette, const QColor& key, int bandHeight)
    : image_(size, QImage::Format_RGB32), inside_(static_cast<size_t>(size.width() * size.height())), key_(key)
{
    // Coverage of the silhouette decides, with a hard threshold, which
    // pixels belong to the window: the program's cut has no half measures.
    QImage coverage(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and leftovers would count as coverage.
    coverage.fill(Qt::transparent);
    {
        // The block ends the painter before the pixels are read below.
        Pen p(coverage);
        p.fillPath(silhouette, Qt::black);
    }
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            inside_[static_cast<size_t>(y * size.width() + x)] = qAlpha(coverage.pixel(x, y)) >= 128;

    // Painted over the outline colour so edge pixels blend into the outline,
    // never into the key.
    image_.fill(kOutline);
    {
        Pen p(image_);
        // The limit of 1 keeps the gradient from having no length when bandHeight is 0. Below the
        // band the last colour, kSkin, carries on to the bottom.
        QLinearGradient body(0, 0, 0, std::max(1, bandHeight));
        body.setColorAt(0, kHighlight);
        body.setColorAt(1, kSkin);
        p.fillPath(silhouette, body);
        QColor gleam = kGleam;
        gleam.setAlpha(150);
        // Strokes are centred on the silhouette, so this one reaches 2 pixels inward and the
        // outline drawn next covers the first of them, leaving a gleam 1 pixel wide inside the
        // outline.
        p.strokePath(silhouette, QPen(gleam, 4));
        p.strokePath(silhouette, QPen(kOutline, 2));
    }
    finished();
}

// Call it after drawing through image(), since such drawing may spill outside the mask or produce
// the key colour inside. Calling it again without new drawing changes nothing.
QImage Face::finished()
{
    const QRgb key = key_.rgb();
    // The nearest colour that the program will keep.
    const QRgb nudged = key_ == kWhiteKey ? qRgb(254, 254, 254) : qRgb(254, 0, 254);
    for (int y = 0; y < image_.height(); ++y) {
        // scanLine gives the face its own pixel data if it is shared, so pictures returned by
        // earlier calls stay as they were.
        auto* row = reinterpret_cast<QRgb*>(image_.scanLine(y));
        for (int x = 0; x < image_.width(); ++x) {
            if (!inside(x, y))
                row[x] = key;
            else if ((row[x] & 0xFFFFFF) == (key & 0xFFFFFF))
                row[x] = nudged;
        }
    }
    return image_;
}

// Pressed is the one state with a shift, and its gradient runs from darker to lighter, the reverse
// of the other states.
ButtonLook lookFor(ButtonState state)
{
    switch (state) {
    case ButtonState::Normal:
        return {kHighlight, kSkin, kOutline, kGlyph, {0, 0}};
    case ButtonState::Hover:
        return {kHoverTop, kHoverBottom, kOutline, kGlyph, {0, 0}};
    case ButtonState::Pressed:
        return {kPressedTop, kPressedBottom, kOutline.darker(120), kGlyph, {1, 1}};
    case ButtonState::Disabled:
        return {kDisabledTop, kDisabledBottom, kDisabledOutline, kDisabledGlyph, {0, 0}};
    }
    return {};
}

QImage drawButton(const QImage& background, const QRectF& panel, ButtonShape shape, ButtonState state,
                  const ButtonContent& content)
{
    // Drawing goes to img, so the caller's background stays unchanged and can serve for the other
    // states.
    QImage img = background.convertToFormat(QImage::Format_RGB32);
    const ButtonLook look = lookFor(state);
    Pen p(img);
    // Strokes sit on pixel centres so the 1-pixel outline stays crisp.
    const QRectF body = panel.adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    if (shape == ButtonShape::Round)
        path.addEllipse(body);
    else
        path = roundedRect(body, kButtonRadius);

    // A soft drop shadow seats the raised states on their face.
    if (state != ButtonState::Pressed) {
        QColor shadow = kOutline;
        shadow.setAlpha(45);
        // Painted before the body, which then hides all but the lowest edge of the shadow.
        p.fillPath(path.translated(0, 1), shadow);
    }
    p.fillPath(path, vertical(body, look.top, look.bottom));
    if (state == ButtonState::Pressed) {
        // Inner shadow along the top edge: the panel is pushed in.
        QColor shade = kOutline;
        shade.setAlpha(90);
        p.save();
        // Without the clip the shifted stroke would spill past the lower edge onto the background.
        p.setClipPath(path);
        p.strokePath(path.translated(0.6, 1.2), QPen(shade, 2));
        p.restore();
    } else {
        QColor gleam = kGleam;
        gleam.setAlpha(state == ButtonState::Disabled ? 110 : 200);
        p.save();
        p.setClipPath(path);
        p.strokePath(path.translated(0, 1), QPen(gleam, 1));
        p.restore();
    }
    // Comes last so that the outline covers the edges of the fill and of the clipped strokes.
    p.strokePath(path, QPen(look.outline, 1));

    // A 24 by 24 panel at (0, 0) gives a 20 by 20 box at (2, 2), or at (3, 3) when pressed.
    const QRectF box = panel.adjusted(2, 2, -2, -2).translated(look.shift);
    content(p, box, look.ink, state);
    return img;
}

// The glyph and scale are captured by value, so the callback can be kept and reused. Scaling is
// about the box's centre: 0.5 on a 20 unit box gives 10 units with 5 free on each side.
ButtonContent glyphContent(Glyph glyph, double scale)
{
    return [glyph, scale](QPainter& p, const QRectF& box, const QColor& ink, ButtonState state) {
        const QSizeF size = box.size() * scale;
        const QRectF r(box.center() - QPointF(size.width() / 2, size.height() / 2), size);
        QColor colour = ink;
        // The record dot keeps its red instead of the state's ink, except when disabled, where red
        // would look active.
        if (glyph == Glyph::Record)
            colour = state == ButtonState::Disabled ? kDisabledGlyph : kRecord;
        drawGlyph(p, glyph, r, colour);
    };
}

// Centres glyph, gap and text as one run. A text 45 wide with a glyph makes 11 + 4 + 45 = 60, so
// in a box centred at x = 50 the glyph starts at 20 and the text at 35. Text is not shortened, so
// the box must be wide enough.
ButtonContent captionContent(const QString& text, Glyph lead)
{
    return [text, lead](QPainter& p, const QRectF& box, const QColor& ink, ButtonState state) {
        const QFont f = captionFont();
        const QFontMetricsF fm(f);
        const double textWidth = fm.horizontalAdvance(text);
        const double glyphSize = lead == Glyph::None ? 0 : 11;
        const double gap = lead == Glyph::None ? 0 : 4;
        const double total = glyphSize + gap + textWidth;
        double x = std::round(box.center().x() - total / 2);
        if (lead != Glyph::None) {
            const QRectF g(x, box.center().y() - glyphSize / 2, glyphSize, glyphSize);
            const QColor colour = lead == Glyph::Record && state != ButtonState::Disabled ? kRecord : ink;
            drawGlyph(p, lead, g, colour);
            x += glyphSize + gap;
        }
        const double baseline = std::round(box.center().y() + (fm.ascent() - fm.descent()) / 2.0);
        p.save();
        p.setFont(f);
        // Pressed captions lose the light line below the letters, in keeping with a panel that has
        // sunk.
        if (state != ButtonState::Pressed) {
            QColor gleam = kGleam;
            gleam.setAlpha(160);
            p.setPen(gleam);
            p.drawText(QPointF(x, baseline + 1), text);
        }
        p.setPen(ink);
        p.drawText(QPointF(x, baseline), text);
        p.restore();
    };
}

}  // namespace skin
