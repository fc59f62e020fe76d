#include "shell/window_sticking.h"

#include "app/numbers.h"
#include "app/shared_values.h"
#include "shell/settings_file.h"

#include <QWidget>

void WindowSticking::restore_position(QWidget* window, const SettingKey& left, const SettingKey& top)
{
    const QString stored_left = SettingsFile::read_text(left);
    const QString stored_top = SettingsFile::read_text(top);
    if (!stored_top.isEmpty())
        window->move(window->x(), parse_int_lenient(stored_top));
    window->move(stored_left.isEmpty() ? 0 : parse_int_lenient(stored_left), window->y());
}

void WindowSticking::save_position(QWidget* window, const SettingKey& left, const SettingKey& top)
{
    const QPoint at = window->pos();
    SettingsFile::write_text(left, QString::number(at.x()));
    SettingsFile::write_text(top, QString::number(at.y()));
}

void WindowSticking::control_window_moved()
{
    if (shared().pril_spis != 1)
        return;
    if (shared().prilip_true == 0)
        check_snap();
    else
        follow_control_window();
}

void WindowSticking::list_window_moved()
{
    if (shared().pril_spis == 1)
        check_snap();
}

bool WindowSticking::in_capture_zone(QPoint control, QPoint list)
{
    return list.y() < control.y() + 80 && list.y() >= control.y() + 60 && list.x() < control.x() + 10
           && list.x() >= control.x() - 10;
}

void WindowSticking::check_snap()
{
    QWidget* control = shared().header_play;
    QWidget* list = shared().header_spi;
    // Before both windows exist there is nothing to compare.
    if (!control || !list)
        return;
    const QPoint c = control->pos();
    if (in_capture_zone(c, list->pos())) {
        list->move(list->x(), c.y() + k_stick_offset);
        list->move(c.x(), list->y());
        shared().prilip_true = 1;
        SettingsFile::write_integer(keys::stuck, 1);
    } else {
        shared().prilip_true = 0;
        SettingsFile::write_integer(keys::stuck, 0);
    }
}

void WindowSticking::follow_control_window()
{
    QWidget* control = shared().header_play;
    QWidget* list = shared().header_spi;
    if (!control || !list || shared().prilip_true != 1)
        return;
    const QPoint c = control->pos();
    list->move(c.x(), list->y());
    list->move(list->x(), c.y() + k_stick_offset);
}
