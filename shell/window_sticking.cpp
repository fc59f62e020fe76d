/*
 * Places the control window and the station list, remembers their positions and docks the list
 * below the control window. A move takes two paths: save_position queues the place for
 * flush_positions to write after a rest, while control_window_moved and list_window_moved decide
 * about docking. In shared(), pril_spis switches docking on and prilip_true tells whether the list
 * is docked now; check_snap sets or clears the latter and follow_control_window relies on it.
 * moving_list marks the docking's own moves, so that they are not taken for a user's drag.
 */
#include "shell/window_sticking.h"

#include "app/shared_values.h"
#include "core/numbers.h"
#include "shell/settings_file.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// True while the list is moved by the sticking itself: its two steps (across, then
// down) pass through places outside the capture zone that the user never chose.
bool moving_list = false;

} // namespace

bool WindowSticking::placement_available()
{
    return !QGuiApplication::platformName().startsWith(u"wayland");
}

void WindowSticking::restore_position(QWidget* window, const SettingKey& left, const SettingKey& top)
{
    if (!placement_available())
        return;
    const std::optional<int> stored_left = SettingsFile::read_bounded(left, -k_max_coordinate, k_max_coordinate);
    const std::optional<int> stored_top = SettingsFile::read_bounded(top, -k_max_coordinate, k_max_coordinate);
    if (stored_top)
        window->move(window->x(), *stored_top);
    window->move(stored_left.value_or(0), window->y());
}

namespace {

// Both extents must be reached on the same screen. On an area 1920 wide starting at 0, a window at
// x = 1900 shows 20 columns and passes, at 1901 only 19. Without areas the answer is false.
bool shows_enough(const QRect& window, const QList<QRect>& areas)
{
    return std::any_of(areas.begin(), areas.end(), [&](const QRect& area) {
        const QRect seen = area.intersected(window);
        return seen.width() >= WindowSticking::k_min_visible && seen.height() >= WindowSticking::k_min_visible;
    });
}

qint64 squared_gap(const QRect& a, const QRect& b)
{
    // right() is the last column inside, so an area ending at 1919 and a window at 2000 give 81;
    // overlapping spans give 0. Widening to qint64 comes first because the square of a far
    // coordinate overflows int.
    const qint64 dx = std::max<qint64>({0, qint64(a.left()) - b.right(), qint64(b.left()) - a.right()});
    const qint64 dy = std::max<qint64>({0, qint64(a.top()) - b.bottom(), qint64(b.top()) - a.bottom()});
    return dx * dx + dy * dy;
}

int clamped(int at, int length, int start, int room)
{
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow; an oversized window lands on start. Otherwise at 1900, length 300, room 1920
    // gives 1620.
    return std::clamp(at, start, std::max(start, start + room - length));
}

QList<QRect> screen_areas()
{
    QList<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens())
        areas.append(screen->availableGeometry());
    return areas;
}

QRect rect_of(const QWidget* window)
{
    return QRect(window->pos(), window->size());
}

// Entirely inside the nearest area, or with the top left corner inside when larger.
QRect inside_nearest(const QRect& window, const QList<QRect>& areas)
{
    if (areas.isEmpty())
        return window;
    const QRect& area = *std::min_element(areas.begin(), areas.end(), [&](const QRect& a, const QRect& b) {
        return squared_gap(a, window) < squared_gap(b, window);
    });
    return QRect(QPoint(clamped(window.left(), window.width(), area.left(), area.width()),
                        clamped(window.top(), window.height(), area.top(), area.height())),
                 window.size());
}

} // namespace

QRect WindowSticking::fit_on_screens(const QRect& window, const QList<QRect>& areas)
{
    return shows_enough(window, areas) ? window : inside_nearest(window, areas);
}

bool WindowSticking::list_is_stuck()
{
    return placement_available() && shared().pril_spis == 1 && shared().prilip_true == 1;
}

void WindowSticking::keep_on_screen()
{
    if (!placement_available())
        return;
    QWidget* control = shared().header_play;
    QWidget* list = shared().header_spi;
    const QList<QRect> areas = screen_areas();
    if (control) {
        const QRect placed = fit_on_screens(rect_of(control), areas);
        control->move(placed.topLeft());
    }
    if (control && list && list_is_stuck()) {
        // A stuck list stays under the control window; where that is out of sight
        // the two go back together.
        const QRect under(control->x(), control->y() + k_stick_offset, list->width(), list->height());
        // Both rectangles share their left edge and the control window is on top, so the corner of
        // the union is the control window's new place. With a 300 high list on a 1080 high screen,
        // a control window at y = 1030 goes to 710 and the list to 780.
        if (!shows_enough(under, areas))
            control->move(inside_nearest(rect_of(control).united(under), areas).topLeft());
        moving_list = true;
        list->move(control->x(), control->y() + k_stick_offset);
        moving_list = false;
    } else if (list) {
        list->move(fit_on_screens(rect_of(list), areas).topLeft());
    }
}

namespace {

// The keys are held by address, so they must outlive the wait until the flush.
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
    // The application owns the timer, and QPointer turns null when it is deleted; save_position
    // then writes at once.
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
    if (!placement_available())
        return;
    std::vector<PendingPosition>& pending = pending_positions();
    // The address of the left key identifies the window, so a newer place replaces the waiting
    // one.
    std::erase_if(pending, [&](const PendingPosition& p) { return p.left == &left; });
    pending.push_back({&left, &top, window->pos()});
    if (QTimer* timer = rest_timer())
        timer->start();
    else
        flush_positions();
}

void WindowSticking::flush_positions()
{
    // The queue is emptied before writing, so a position queued meanwhile waits for the next
    // flush.
    const std::vector<PendingPosition> pending = std::exchange(pending_positions(), {});
    for (const PendingPosition& p : pending) {
        SettingsFile::write_text(*p.left, QString::number(p.at.x()));
        SettingsFile::write_text(*p.top, QString::number(p.at.y()));
    }
}

void WindowSticking::control_window_moved()
{
    if (shared().pril_spis != 1 || !placement_available())
        return;
    // A docked list is not checked against the zone here, so moving the control window never
    // releases it; only moving the list does.
    if (shared().prilip_true == 0)
        check_snap();
    else
        follow_control_window();
}

void WindowSticking::list_window_moved()
{
    if (shared().pril_spis == 1 && !moving_list && placement_available())
        check_snap();
}

bool WindowSticking::in_capture_zone(QPoint control, QPoint list)
{
    // For a control window at (100, 200) the list is caught at x 90 to 109 and y 260 to 279. The
    // docked place, (100, 270), lies inside, so checking a docked list keeps it docked.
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
        SettingsFile::write_integer(keys::k_stuck, 1);
    } else {
        shared().prilip_true = 0;
        SettingsFile::write_integer(keys::k_stuck, 0);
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
    // From (100, 270), with the control window now at (400, 500), the list goes to (400, 270) and
    // then (400, 570). The first stop is outside the zone and would undock it if moving_list were
    // not set.
    list->move(c.x(), list->y());
    list->move(list->x(), c.y() + k_stick_offset);
    moving_list = false;
}
