#include "shell/update_dialog.h"

#include "ui/skin.h"

UpdateDialog::UpdateDialog(QWidget* parent) : SkinnedWindow(parent)
{
    setWindowTitle(QStringLiteral("Ondari 3 - Обновление программы"));
    set_face(skin::bitmap(119), skin::white_key);
    centre_on_screen();
    set_opacity(255);
}
