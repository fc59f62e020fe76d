#include "ui/fonts.h"

#include <algorithm>
#include <cmath>

QString skin_font_family(SkinFont font)
{
    switch (font) {
    case SkinFont::MsSansSerif: return QStringLiteral("Liberation Sans");
    case SkinFont::Tahoma: return QStringLiteral("DejaVu Sans");
    case SkinFont::SmallFonts: return QStringLiteral("DejaVu Sans Condensed");
    case SkinFont::Calibri: return QStringLiteral("Carlito");
    case SkinFont::SegoeScript: return QStringLiteral("Dancing Script");
    case SkinFont::Arial: return QStringLiteral("Liberation Sans");
    }
    return QStringLiteral("Liberation Sans");
}

QFont skin_font(SkinFont font, double points, bool bold, bool italic)
{
    QFont f(skin_font_family(font));
    // The tiny bitmap font of the original stays legible at 5 to 7 points; its
    // outline stand-in needs a pixel more to stay readable.
    const double extra = font == SkinFont::SmallFonts ? 1.0 : 0.0;
    f.setPixelSize(std::max(6, static_cast<int>(std::lround(points * 96.0 / 72.0 + extra))));
    f.setBold(bold);
    f.setItalic(italic);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}
