// Small pictograms drawn with antialiased strokes. Each one fits the square
// centred in the box it is given, so the same glyph serves a 19-pixel button,
// a 16-pixel menu picture and a heading.
#pragma once

#include <QColor>
#include <QPainter>
#include <QRectF>

namespace skin {

enum class Glyph {
    None,
    Play,
    Stop,
    Record,
    Close,
    List,
    Menu,
    Minus,
    Plus,
    Pencil,
    Bin,
    Folder,
    Dots,
    Tray,
    Download,
    Check,
    Gear,
    Info,
    Globe,
    Power,
    Minimize,
    Equalizer,
    Speaker,
    Window,
    Broadcast,
    Pause,
    TitleStart,
    Live,
    Search,
};

void drawGlyph(QPainter& p, Glyph glyph, const QRectF& box, const QColor& ink);

}  // namespace skin
