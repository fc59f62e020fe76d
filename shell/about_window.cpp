#include "shell/about_window.h"

#include "ui/skin.h"

AboutWindow::AboutWindow(QWidget* parent) : SkinnedWindow(parent)
{
    setWindowTitle(QStringLiteral("Ondari 3 - О программе"));
    set_face(skin::bitmap(87), skin::white_key);
    centre_on_screen();
    set_opacity(255);
}
