// Drawing helpers shared by every picture: panels, wells, engraved text,
// shaped window faces and the three- or four-state image buttons.
#pragma once

#include "glyphs.h"
#include "palette.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRect>

#include <functional>
#include <vector>

namespace skin {

// An antialiasing painter, the only kind the skin uses.
class Pen : public QPainter {
public:
    explicit Pen(QImage& target);
};

QPainterPath roundedRect(const QRectF& r, double radius);
QLinearGradient vertical(const QRectF& r, const QColor& top, const QColor& bottom);

// A dark or light recess with a shadow along its top and a gleam below it.
void drawWellFrame(QPainter& p, const QRect& well);

// Text cut into the panel: a light line under dark ink.
void drawEngraved(QPainter& p, const QPointF& baseline, const QString& text, const QFont& font,
                  const QColor& ink = kOutline, const QColor& light = kGleam);

// A window heading: its glyph, then the title, in the top band of a face.
void drawHeading(QPainter& p, const QPoint& topLeft, Glyph glyph, const QString& title);

// The program's emblem: an amber disc sending out radio waves.
void drawEmblem(QPainter& p, const QPointF& centre, double radius);

// Faint emblem pressed into a face as decoration.
void drawWatermark(QPainter& p, const QRectF& box, Glyph glyph);

// A window face whose outline the program cuts out by a key colour.
// Whatever lies outside the silhouette is exactly the key; nothing inside
// ever is, and the silhouette's edge is hard so no pixel fades into the key.
class Face {
public:
    // bandHeight: how far down the highlight fades into the skin colour.
    Face(QSize size, const QPainterPath& silhouette, const QColor& key, int bandHeight);

    QImage& image() { return image_; }
    bool inside(int x, int y) const { return inside_[static_cast<size_t>(y * image_.width() + x)]; }
    // Re-applies the key outside and nudges stray key pixels inside.
    QImage finished();

private:
    QImage image_;
    std::vector<bool> inside_;
    QColor key_;
};

// Rounded-rectangle silhouette of a whole face.
QPainterPath faceSilhouette(QSize size, double radius = kFaceRadius);

enum class ButtonState { Normal, Hover, Pressed, Disabled };
enum class ButtonShape { Rounded, Round };

struct ButtonLook {
    QColor top;
    QColor bottom;
    QColor outline;
    QColor ink;
    QPointF shift;  // pressed content moves down-right
};
ButtonLook lookFor(ButtonState state);

// Paints what a button shows inside its panel; `box` already includes the
// pressed shift and `ink` the state's glyph colour.
using ButtonContent = std::function<void(QPainter&, const QRectF& box, const QColor& ink, ButtonState)>;

// One picture of a button. `background` is what lies under the button on its
// window (so rounded corners blend into it); `panel` is the button's body
// inside that picture.
QImage drawButton(const QImage& background, const QRectF& panel, ButtonShape shape, ButtonState state,
                  const ButtonContent& content);

ButtonContent glyphContent(Glyph glyph, double scale = 1.0);
// A caption, optionally led by a small glyph.
ButtonContent captionContent(const QString& text, Glyph lead = Glyph::None);

}  // namespace skin
