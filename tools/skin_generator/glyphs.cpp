/*
 * Draws small icons with QPainter, each in one ink colour or shades of it. drawGlyph fits a square
 * into the given box, derives a pen width from its side and then strokes or fills shapes whose
 * points are fractions of that square, so one description serves every size. The helpers before it
 * turn fractions into painter coordinates and draw the recurring lines, dots and arcs. Most of
 * them rely on the pen that is current when they are called, so a case must set its pen before
 * using them.
 */
#include "glyphs.h"

#include "palette.h"

#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace skin {
namespace {

// Unit coordinates inside the square that the glyph occupies.
struct Grid {
    // Top left corner of the square, in the painter's coordinates; v grows downwards from here.
    QPointF origin;
    double s;

    QPointF at(double u, double v) const { return origin + QPointF(u * s, v * s); }
    double len(double d) const { return d * s; }
    // Takes two opposite corners, not a corner and a size.
    QRectF rect(double u0, double v0, double u1, double v1) const { return QRectF(at(u0, v0), at(u1, v1)); }
};

// Centres the largest square that fits in the box. A box of 34 by 20 at (0, 0) gives s = 20 and
// origin (7, 0), so a glyph is never stretched.
Grid gridFor(const QRectF& box)
{
    const double s = std::min(box.width(), box.height());
    return {box.center() - QPointF(s / 2, s / 2), s};
}

// Strokes stay at least a pixel and a bit wide so small glyphs keep their
// weight, and grow with the glyph.
double strokeFor(const Grid& g) { return std::clamp(g.s * 0.125, 1.35, 8.0); }

// Round caps and joins reach half the pen width beyond the end points, so glyph points must keep
// that much distance from the edge of the square.
QPen stroke(const QColor& ink, double width)
{
    return QPen(ink, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void line(QPainter& p, const Grid& g, double u0, double v0, double u1, double v1)
{
    p.drawLine(g.at(u0, v0), g.at(u1, v1));
}

// Saves and restores the painter, so a caller can mix dots with lines, as the List case does in
// its loop, without setting its pen again.
void disc(QPainter& p, const QPointF& c, double r, const QColor& ink)
{
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawEllipse(c, r, r);
    p.restore();
}

// Arc around c of radius r from angle a0 to a1 (degrees, counter-clockwise
// from three o'clock, as on a clock face seen on screen).
void arc(QPainter& p, const QPointF& c, double r, double a0, double a1)
{
    const QRectF r2(c.x() - r, c.y() - r, 2 * r, 2 * r);
    // Qt wants sixteenths of a degree, and a span rather than an end angle: 125 to 415 becomes a
    // start of 2000 and a span of 4640.
    p.drawArc(r2, static_cast<int>(std::lround(a0 * 16)), static_cast<int>(std::lround((a1 - a0) * 16)));
}

// Joins a disc and eight teeth into one path, then cuts the hole out of it, so that the background
// shows through the middle.
void drawGear(QPainter& p, const Grid& g, const QColor& ink)
{
    const QPointF c = g.at(0.5, 0.5);
    QPainterPath body;
    body.addEllipse(c, g.len(0.29), g.len(0.29));
    const int teeth = 8;
    for (int i = 0; i < teeth; ++i) {
        QPainterPath tooth;
        // Upright tooth around the origin, from radius 0.23 to 0.43. Its foot lies inside the disc
        // of radius 0.29, so the union leaves no gap.
        tooth.addRoundedRect(QRectF(-g.len(0.075), -g.len(0.43), g.len(0.15), g.len(0.2)), g.len(0.03), g.len(0.03));
        QTransform t;
        // The transform called last acts on the points first: the tooth turns about the origin and
        // then moves to the centre. Swapping the calls would swing it around the painter's origin
        // instead.
        t.translate(c.x(), c.y());
        t.rotate(i * 360.0 / teeth + 22.5);
        body = body.united(t.map(tooth));
    }
    QPainterPath hole;
    hole.addEllipse(c, g.len(0.12), g.len(0.12));
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawPath(body.subtracted(hole));
    p.restore();
}

}  // namespace

// The pen starts at full width with no brush; cases that need a fill or another weight set it
// themselves. The painter's state is the same afterwards as before.
void drawGlyph(QPainter& p, Glyph glyph, const QRectF& box, const QColor& ink)
{
    const Grid g = gridFor(box);
    const double w = strokeFor(g);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(stroke(ink, w));
    p.setBrush(Qt::NoBrush);

    switch (glyph) {
    case Glyph::None:
        break;
    case Glyph::Play: {
        // Nudged right of centre: a triangle's visual centre is its centroid.
        const QPolygonF tri{g.at(0.3, 0.2), g.at(0.3, 0.8), g.at(0.8, 0.5)};
        // The outline in the same ink rounds the corners and enlarges the triangle by half the pen
        // width: at s = 20, w is 2.5, the pen 1.5 and the growth 0.75.
        p.setPen(stroke(ink, w * 0.6));
        p.setBrush(ink);
        p.drawPolygon(tri);
        break;
    }
    case Glyph::Pause:
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawRoundedRect(g.rect(0.27, 0.22, 0.43, 0.78), g.len(0.05), g.len(0.05));
        p.drawRoundedRect(g.rect(0.57, 0.22, 0.73, 0.78), g.len(0.05), g.len(0.05));
        break;
    case Glyph::TitleStart: {
        // Back to the first note: a bar, then a triangle pointing at it.
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawRoundedRect(g.rect(0.2, 0.24, 0.32, 0.76), g.len(0.04), g.len(0.04));
        const QPolygonF tri{g.at(0.8, 0.24), g.at(0.8, 0.76), g.at(0.36, 0.5)};
        // Only the triangle gets an outline. Its tip at 0.36 stays clear of the bar's edge at 0.32
        // to leave room for that pen.
        p.setPen(stroke(ink, w * 0.5));
        p.drawPolygon(tri);
        break;
    }
    case Glyph::Live: {
        // On to the live edge: a triangle running into a bar.
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        // Mirror image of TitleStart, with each u replaced by 1 - u; change both together.
        p.drawRoundedRect(g.rect(0.68, 0.24, 0.8, 0.76), g.len(0.04), g.len(0.04));
        const QPolygonF tri{g.at(0.2, 0.24), g.at(0.2, 0.76), g.at(0.64, 0.5)};
        p.setPen(stroke(ink, w * 0.5));
        p.drawPolygon(tri);
        break;
    }
    case Glyph::Stop:
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawRoundedRect(g.rect(0.25, 0.25, 0.75, 0.75), g.len(0.07), g.len(0.07));
        break;
    case Glyph::Record: {
        const QPointF c = g.at(0.5, 0.5);
        const double r = g.len(0.3);
        // The highlight sits up and left of the centre. The far rim lies beyond the gradient's
        // radius of 1.3 r, where the last colour, plain ink, carries on.
        QRadialGradient shine(c - QPointF(r * 0.35, r * 0.4), r * 1.3);
        shine.setColorAt(0, ink.lighter(150));
        shine.setColorAt(1, ink);
        // Half of w falls below one pixel when s is under 16, hence the lower limit.
        p.setPen(stroke(ink.darker(150), std::max(1.0, w * 0.5)));
        p.setBrush(shine);
        p.drawEllipse(c, r, r);
        break;
    }
    case Glyph::Close:
        line(p, g, 0.27, 0.27, 0.73, 0.73);
        line(p, g, 0.73, 0.27, 0.27, 0.73);
        break;
    case Glyph::List:
        for (double v : {0.27, 0.5, 0.73}) {
            disc(p, g.at(0.22, v), w * 0.72, ink);
            line(p, g, 0.4, v, 0.8, v);
        }
        break;
    case Glyph::Menu:
        for (double v : {0.27, 0.5, 0.73})
            line(p, g, 0.2, v, 0.8, v);
        break;
    case Glyph::Minus:
        line(p, g, 0.24, 0.5, 0.76, 0.5);
        break;
    case Glyph::Plus:
        line(p, g, 0.24, 0.5, 0.76, 0.5);
        line(p, g, 0.5, 0.24, 0.5, 0.76);
        break;
    case Glyph::Pencil: {
        // Drawn along the diagonal from the tip (lower left) up to the end.
        const QPointF d = QPointF(1, -1) / std::sqrt(2.0);
        // At right angles to d, so adding and subtracting n * half gives the two long sides of the
        // body.
        const QPointF n = QPointF(1, 1) / std::sqrt(2.0);
        const QPointF tip = g.at(0.17, 0.83);
        const QPointF base = tip + d * g.len(0.2);
        const QPointF end = tip + d * g.len(0.88);
        const double half = g.len(0.11);
        p.setPen(stroke(ink, w * 0.75));
        p.setBrush(Qt::NoBrush);
        p.drawPolygon(QPolygonF{tip, base + n * half, end + n * half, end - n * half, base - n * half});
        const QPointF ferrule = end - d * g.len(0.17);
        p.drawLine(ferrule + n * half, ferrule - n * half);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        // The tip widens to the full half width over 0.2, so at 0.09 it has reached 0.45 of it;
        // the factor 0.5 makes the lead fill about that width.
        const QPointF lead = tip + d * g.len(0.09);
        p.drawPolygon(QPolygonF{tip, lead + n * half * 0.5, lead - n * half * 0.5});
        break;
    }
    case Glyph::Bin: {
        line(p, g, 0.18, 0.27, 0.82, 0.27);
        p.setPen(stroke(ink, w * 0.8));
        p.drawPolyline(QPolygonF{g.at(0.4, 0.26), g.at(0.42, 0.15), g.at(0.58, 0.15), g.at(0.6, 0.26)});
        p.drawPolygon(QPolygonF{g.at(0.27, 0.36), g.at(0.73, 0.36), g.at(0.68, 0.86), g.at(0.32, 0.86)});
        p.setPen(stroke(ink, w * 0.6));
        // The ribs lean inwards by 0.01 towards the bottom, following the tapering sides of the
        // bin.
        line(p, g, 0.43, 0.46, 0.44, 0.76);
        line(p, g, 0.57, 0.46, 0.56, 0.76);
        break;
    }
    case Glyph::Folder: {
        p.setPen(stroke(ink, w * 0.8));
        // Left open at the lower right, where the front panel drawn afterwards closes the shape.
        QPainterPath back;
        back.moveTo(g.at(0.12, 0.78));
        back.lineTo(g.at(0.12, 0.24));
        back.lineTo(g.at(0.38, 0.24));
        back.lineTo(g.at(0.46, 0.33));
        back.lineTo(g.at(0.84, 0.33));
        back.lineTo(g.at(0.84, 0.42));
        p.drawPath(back);
        QColor fill = ink;
        // Sets the alpha outright, replacing whatever alpha the ink had; the outline keeps the ink
        // unchanged.
        fill.setAlphaF(0.85);
        p.setBrush(fill);
        p.drawPolygon(QPolygonF{g.at(0.12, 0.78), g.at(0.24, 0.44), g.at(0.92, 0.44), g.at(0.8, 0.78)});
        break;
    }
    case Glyph::Dots:
        for (double u : {0.24, 0.5, 0.76})
            disc(p, g.at(u, 0.62), w * 0.7, ink);
        break;
    case Glyph::Tray:
        line(p, g, 0.5, 0.16, 0.5, 0.6);
        p.drawPolyline(QPolygonF{g.at(0.3, 0.42), g.at(0.5, 0.62), g.at(0.7, 0.42)});
        p.drawPolyline(QPolygonF{g.at(0.16, 0.62), g.at(0.16, 0.82), g.at(0.84, 0.82), g.at(0.84, 0.62)});
        break;
    case Glyph::Download:
        line(p, g, 0.5, 0.14, 0.5, 0.64);
        p.drawPolyline(QPolygonF{g.at(0.28, 0.44), g.at(0.5, 0.66), g.at(0.72, 0.44)});
        line(p, g, 0.2, 0.84, 0.8, 0.84);
        break;
    case Glyph::Check:
        p.setPen(stroke(ink, w * 1.1));
        p.drawPolyline(QPolygonF{g.at(0.2, 0.52), g.at(0.41, 0.72), g.at(0.8, 0.3)});
        break;
    case Glyph::Gear:
        drawGear(p, g, ink);
        break;
    case Glyph::Info:
        p.setPen(stroke(ink, w * 0.8));
        p.drawEllipse(g.at(0.5, 0.5), g.len(0.4), g.len(0.4));
        disc(p, g.at(0.5, 0.31), w * 0.7, ink);
        p.setPen(stroke(ink, w * 1.05));
        line(p, g, 0.5, 0.46, 0.5, 0.71);
        break;
    case Glyph::Globe: {
        p.setPen(stroke(ink, w * 0.75));
        const QPointF c = g.at(0.5, 0.5);
        p.drawEllipse(c, g.len(0.4), g.len(0.4));
        p.drawEllipse(c, g.len(0.17), g.len(0.4));
        line(p, g, 0.1, 0.5, 0.9, 0.5);
        p.setPen(stroke(ink, w * 0.55));
        const double dy = 0.22;
        // Half the chord of the outer circle at height dy, so the two parallels end exactly on the
        // rim: sqrt(0.16 - 0.0484) is about 0.334, giving u from 0.166 to 0.834. The 0.4 must
        // match the circle's radius.
        const double half = std::sqrt(0.4 * 0.4 - dy * dy);
        line(p, g, 0.5 - half, 0.5 - dy, 0.5 + half, 0.5 - dy);
        line(p, g, 0.5 - half, 0.5 + dy, 0.5 + half, 0.5 + dy);
        break;
    }
    case Glyph::Power:
        p.setPen(stroke(ink, w * 1.05));
        // Ends at 415 rather than 55 so that the span stays positive and runs the long way round,
        // through the bottom. The 70 degrees left open at the top make room for the bar.
        arc(p, g.at(0.5, 0.54), g.len(0.31), 125, 415);
        line(p, g, 0.5, 0.14, 0.5, 0.48);
        break;
    case Glyph::Minimize:
        p.drawPolyline(QPolygonF{g.at(0.3, 0.3), g.at(0.5, 0.52), g.at(0.7, 0.3)});
        line(p, g, 0.22, 0.76, 0.78, 0.76);
        break;
    case Glyph::Equalizer: {
        p.setPen(stroke(ink, w * 0.6));
        const double us[] = {0.24, 0.5, 0.76};
        // Height of the knob on each rail, by the same index as us; a smaller value is higher up.
        const double knobs[] = {0.62, 0.32, 0.52};
        for (int i = 0; i < 3; ++i)
            line(p, g, us[i], 0.14, us[i], 0.86);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        for (int i = 0; i < 3; ++i)
            p.drawRoundedRect(g.rect(us[i] - 0.1, knobs[i] - 0.07, us[i] + 0.1, knobs[i] + 0.07), g.len(0.03), g.len(0.03));
        break;
    }
    case Glyph::Speaker: {
        p.setPen(stroke(ink, w * 0.5));
        p.setBrush(ink);
        p.drawPolygon(QPolygonF{g.at(0.1, 0.38), g.at(0.26, 0.38), g.at(0.46, 0.2), g.at(0.46, 0.8),
                                g.at(0.26, 0.62), g.at(0.1, 0.62)});
        p.setBrush(Qt::NoBrush);
        p.setPen(stroke(ink, w * 0.8));
        // Both waves share a centre just right of the cone's mouth and straddle zero degrees, so
        // they open to the right.
        arc(p, g.at(0.48, 0.5), g.len(0.18), -45, 45);
        arc(p, g.at(0.48, 0.5), g.len(0.34), -48, 48);
        break;
    }
    case Glyph::Window:
        p.setPen(stroke(ink, w * 0.8));
        p.drawRoundedRect(g.rect(0.12, 0.18, 0.88, 0.82), g.len(0.06), g.len(0.06));
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        // Title bar, filled over the upper part of the frame and sharing its left, top and right
        // edges.
        p.drawRect(g.rect(0.12, 0.18, 0.88, 0.37));
        break;
    case Glyph::Broadcast: {
        const QPointF c = g.at(0.5, 0.5);
        disc(p, c, g.len(0.1), ink);
        p.setPen(stroke(ink, w * 0.95));
        for (double r : {0.24, 0.4}) {
            arc(p, c, g.len(r), -40, 40);
            // The same arc turned by 180 degrees, for the left side.
            arc(p, c, g.len(r), 140, 220);
        }
        break;
    }
    case Glyph::Search: {
        // A magnifying glass: the lens up and left, the handle down to the corner.
        p.setPen(stroke(ink, w * 0.9));
        p.drawEllipse(g.at(0.42, 0.42), g.len(0.25), g.len(0.25));
        p.setPen(stroke(ink, w * 1.3));
        // The lens rim crosses the diagonal at 0.42 + 0.25 * 0.707, about 0.597, so the handle
        // starts just outside it. Moving or resizing the lens means moving this point too.
        line(p, g, 0.61, 0.61, 0.84, 0.84);
        break;
    }
    }
    // Matches the save at the top. Cases must leave the switch with break, since a return would
    // skip this and leave the caller's painter altered.
    p.restore();
}

}  // namespace skin
