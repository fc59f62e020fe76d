#include "equalizer/equalizer_window.h"

#include "ui/skin.h"

EqualizerWindow::EqualizerWindow(QWidget* parent) : SkinnedWindow(parent)
{
    setWindowTitle(QStringLiteral("Form"));
    set_face(skin::bitmap(91), skin::white_key);
    centre_on_screen();
}
