// The one place that decides how the skin looks: colours, fonts and the
// few measures every picture shares. Change a value here and rerun
// tools/make_skin.sh to repaint the whole player.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

namespace skin {

// The player paints its own windows, menus and hints in this amber, so every
// face is built around it and must end in it where the program fills areas.
inline const QColor kSkin{255, 202, 20};
// Top of the soft highlight that fades into kSkin on panels and buttons.
inline const QColor kHighlight{254, 238, 194};
inline const QColor kOutline{105, 63, 4};
// Slightly deeper amber for engraved lines, slots and watermarks.
inline const QColor kShade{226, 163, 10};
inline const QColor kDeepShade{183, 119, 0};
// A near-white that is never the white key, for bevel highlights.
inline const QColor kGleam{255, 248, 228};
inline const QColor kGlyph{36, 24, 8};
inline const QColor kRecord{208, 34, 24};
inline const QColor kRecordLight{255, 120, 96};
// The editor's fields are painted in this by the program; reused for wells.
inline const QColor kField{252, 220, 135};

// Button states: pointer over lifts the panel, pressed sinks it.
inline const QColor kHoverTop{255, 252, 238};
inline const QColor kHoverBottom{255, 222, 104};
inline const QColor kPressedTop{222, 154, 6};
inline const QColor kPressedBottom{248, 192, 30};
inline const QColor kDisabledTop{238, 234, 226};
inline const QColor kDisabledBottom{212, 206, 194};
inline const QColor kDisabledOutline{150, 140, 124};
inline const QColor kDisabledGlyph{156, 148, 136};

// The spectrum well is dark so that grey bars and white peaks read on it;
// the status well is light so that black italic text does.
inline const QColor kSpectrumTop{18, 13, 5};
inline const QColor kSpectrumBottom{44, 31, 10};
inline const QColor kSpectrumSlot{78, 56, 18};
inline const QColor kStatusTop{255, 249, 230};
inline const QColor kStatusBottom{253, 232, 178};

// Shape keys: what the program cuts away from a window face.
inline const QColor kMagentaKey{255, 0, 255};
inline const QColor kWhiteKey{255, 255, 255};

// Rounded corners of windows and of buttons.
constexpr double kFaceRadius = 7.0;
constexpr double kButtonRadius = 3.5;

// Stand-ins for the Windows faces the player was designed with.
inline const QString kSansSerif = QStringLiteral("Liberation Sans");  // MS Sans Serif, Arial
inline const QString kTahoma = QStringLiteral("DejaVu Sans");
inline const QString kCalibri = QStringLiteral("Carlito");
inline const QString kScript = QStringLiteral("Dancing Script");      // Segoe Script

inline QFont font(const QString& family, int pixelSize, bool bold = false, bool italic = false)
{
    QFont f(family);
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    f.setItalic(italic);
    f.setHintingPreference(QFont::PreferFullHinting);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

// Window headings and button captions.
inline QFont headingFont() { return font(kTahoma, 12, true); }
inline QFont captionFont() { return font(kSansSerif, 11, true); }

}  // namespace skin
