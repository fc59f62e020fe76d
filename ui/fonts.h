#pragma once

#include <QFont>

// The fonts the skin was designed with, each mapped to the closest free font the
// set-up installs. Sizes are in points at 96 dots per inch and become pixel sizes, so
// the skin's text fits its pictures whatever the screen's resolution.
enum class SkinFont {
    MsSansSerif, // controls
    Tahoma,      // menus and hints
    SmallFonts,  // tiny labels
    Calibri,     // the link label
    SegoeScript, // the about window's title
    Arial,       // the status line
};

QString skin_font_family(SkinFont font);
QFont skin_font(SkinFont font, double points, bool bold = false, bool italic = false);
