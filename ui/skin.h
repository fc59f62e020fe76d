#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

class QIcon;

namespace skin {

inline const QColor k_colour{255, 202, 20};         // windows, pages, menus and hints
inline const QColor k_highlight_top{254, 238, 194}; // top of the amber gradients
inline const QColor k_outline{105, 63, 4};          // frames
inline const QColor k_white_key{255, 255, 255};     // cut away from most window faces
inline const QColor k_magenta_key{255, 0, 255};     // cut away from the control window

// While one lives, every skin picture is decoded, and the font database filled, on
// threads of their own, for the windows about to be built (UI thread, once, with
// the application object made). release_decoded_ahead() or its end stops them and
// drops what no window took.
class AheadDecoding {
public:
    AheadDecoding();
    ~AheadDecoding();
    AheadDecoding(const AheadDecoding&) = delete;
    AheadDecoding& operator=(const AheadDecoding&) = delete;
};
void release_decoded_ahead();

// BITMAPn of the program's resources; an empty pixmap for an unknown number.
QPixmap bitmap(int n);
QPixmap logo();
QIcon icon(int n); // ICON0, ICON3

// A text resource (STR1, STR2) as stored: Windows-1251 bytes up to the first NUL.
QString text_resource(const QString& name);
// The style of a read-only text box on a skinned window (`type` is the widget's
// class name): a light field, the skin's k_outline, and a scroll bar in the skin's
// colours rather than the desktop's.
QString text_box_style(const char* type);

// A binary resource (WAVE0).
QByteArray data_resource(const QString& name);

} // namespace skin
