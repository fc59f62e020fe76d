#include "shell/window_sticking.h"

#include "app/numbers.h"
#include "app/shared_values.h"
#include "shell/settings_file.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <utility>
#include <vector>

void WindowSticking::restore_position(QWidget* window, const SettingKey& left, const SettingKey& top)
{
    const QString stored_left = SettingsFile::read_text(left);
    const QString stored_top = SettingsFile::read_text(top);
    if (!stored_top.isEmpty())
        window->move(window->x(), parse_int_lenient(stored_top));
    window->move(stored_left.isEmpty() ? 0 : parse_int_lenient(stored_left), window->y());
}

namespace {

struct PendingPosition {
    const SettingKey* left;
    const SettingKey* top;
    QPoint at;
};

std::vector<PendingPosition>& pending_positions()
{
    static std::vector<PendingPosition> pending;
    return pending;
}

QTimer* rest_timer()
{
    static QPointer<QTimer> timer;
    if (!timer && QCoreApplication::instance()) {
        timer = new QTimer(QCoreApplication::instance());
        timer->setSingleShot(true);
        timer->setInterval(WindowSticking::k_rest_ms);
        QObject::connect(timer, &QTimer::timeout, [] { WindowSticking::flush_positions(); });
    }
    return timer;
}

} // namespace

void WindowSticking::save_position(QWidget* window, const SettingKey& left, const SettingKey& top)
{
    std::vector<PendingPosition>& pending = pending_positions();
    std::erase_if(pending, [&](const PendingPosition& p) { return p.left == &left; });
    pending.push_back({&left, &top, window->pos()});
    if (QTimer* timer = rest_timer())
        timer->start();
    else
        flush_positions();
}

void WindowSticking::flush_positions()
{
    const std::vector<PendingPosition> pending = std::exchange(pending_positions(), {});
    for (const PendingPosition& p : pending) {
        SettingsFile::write_text(*p.left, QString::number(p.at.x()));
        SettingsFile::write_text(*p.top, QString::number(p.at.y()));
    }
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

namespace {

// True while the list is moved by the sticking itself: its two steps (across, then
// down) pass through places outside the capture zone that the user never chose.
bool moving_list = false;

} // namespace

void WindowSticking::list_window_moved()
{
    if (shared().pril_spis == 1 && !moving_list)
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
        moving_list = true;
        list->move(list->x(), c.y() + k_stick_offset);
        list->move(c.x(), list->y());
        moving_list = false;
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
    moving_list = true;
    list->move(c.x(), list->y());
    list->move(list->x(), c.y() + k_stick_offset);
    moving_list = false;
}
