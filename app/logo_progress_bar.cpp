/*
 * Draws a framed bar filled in proportion to a clamped value; the setters store numbers and
 * schedule a repaint.
 */
#include "app/logo_progress_bar.h"

#include "ui/skin.h"

#include <QLinearGradient>
#include <QPainter>

LogoProgressBar::LogoProgressBar(QWidget* parent) : QWidget(parent)
{
    // Qt no longer clears the background, so paintEvent must cover every pixel.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void LogoProgressBar::set_range(int minimum, int maximum)
{
    minimum_ = minimum;
    // Keeps the span at least 1, as paintEvent divides by it.
    maximum_ = std::max(minimum + 1, maximum);
    update();
}

void LogoProgressBar::set_value(int value)
{
    value_ = std::clamp(value, minimum_, maximum_);
    update();
}

void LogoProgressBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), skin::k_colour);
    const int inner_width = width() - 2;
    // Multiplying first keeps the fraction: 163 pixels at 50 of 0 to 100 give 81.
    const int filled = inner_width * (value_ - minimum_) / (maximum_ - minimum_);
    if (filled > 0) {
        QLinearGradient gradient(0, 1, 0, height() - 1);
        gradient.setColorAt(0, skin::k_highlight_top);
        gradient.setColorAt(1, skin::k_colour);
        painter.fillRect(QRect(1, 1, filled, height() - 2), gradient);
    }
    painter.setPen(skin::k_outline);
    // An outline reaches one pixel past its rectangle's size, hence the -1.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
