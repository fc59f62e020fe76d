#include "shell/settings_window.h"

#include "ui/skin.h"

SettingsWindow::SettingsWindow(QWidget* parent) : SkinnedWindow(parent)
{
    setWindowTitle(QStringLiteral("Ondari - Настройки"));
    set_face(skin::bitmap(102), skin::white_key);
    move(35, 105);
    set_opacity(255);
    connect(&options_, &OptionsModel::opacity_changed, this, [this](int value) {
        set_opacity(value);
        emit opacity_changed(value);
    });
}

void SettingsWindow::load_settings()
{
    options_.load_settings();
}
