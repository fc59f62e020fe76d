#include "ui/led_ladder.h"

#include <QMouseEvent>
#include <QPainter>

LedLadder::LedLadder(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void LedLadder::set_look(const Look& look)
{
    look_ = look;
    update();
}

void LedLadder::set_position(int position)
{
    position_ = position;
    update();
}

int LedLadder::lit_count(int position, int count, int maximum)
{
    if (count <= 0 || maximum <= 0)
        return 0;
    const long long n = count;
    const long long v = (n * (static_cast<long long>(position) * n + n / 2) - 1) / (maximum * n);
    return static_cast<int>(std::clamp<long long>(v, 0, count));
}

QRect LedLadder::led_rect(int i) const
{
    const int n = look_.count;
    const int g = look_.gap;
    if (look_.orientation == Qt::Horizontal) {
        const int w = (width() - g) / n - g;
        int left = g + i * (g + w);
        if (i == 0 && g == 0)
            ++left;
        return QRect(left, 1, w, height() - 2);
    }
    // Vertical: equal slots from the bottom, the rest of the height stays at the top;
    // each LED is its slot less the gap, one pixel in from either side.
    const int slot = height() / n;
    const int top_rest = height() % n;
    const int y = top_rest + slot * (n - 1 - i);
    return QRect(1, y, width() - 2, std::max(1, slot - g));
}

QColor LedLadder::led_colour(int i, int lit) const
{
    const int z1 = look_.count * look_.threshold1 / 100 - 1;
    const int z2 = look_.count * look_.threshold2 / 100 - 1;
    if (i < lit)
        return look_.lit[i < z1 ? 0 : i < z2 ? 1 : 2];
    return look_.unlit[i < z1 ? 0 : i < z2 ? 1 : 2];
}

void LedLadder::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), look_.background);
    const int lit = lit_count(position_, look_.count, look_.maximum);
    for (int i = 0; i < look_.count; ++i)
        painter.fillRect(led_rect(i), led_colour(i, lit));
}

void LedLadder::mousePressEvent(QMouseEvent* event)
{
    emit mouse_pressed(event->button(), event->position().toPoint());
}

void LedLadder::mouseMoveEvent(QMouseEvent* event)
{
    // Moves outside the control are not readings: the level follows the pointer only
    // while it is over the ladder.
    if (rect().contains(event->position().toPoint()))
        emit mouse_moved(event->position().toPoint());
}

void LedLadder::mouseReleaseEvent(QMouseEvent* event)
{
    emit mouse_released(event->button(), event->position().toPoint());
}
