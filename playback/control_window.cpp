#include "playback/control_window.h"

#include "app/shared_values.h"
#include "ui/skin.h"

ControlWindow::ControlWindow(QWidget* parent) : SkinnedWindow(parent)
{
    setWindowTitle(QStringLiteral("Ondari 3 - Окно управления"));
    set_face(skin::bitmap(1), skin::magenta_key);
    move(k_initial_left, k_initial_top);
    set_opacity(250);
    shared().header_play = this;
}
