#include "playback/spectrum_display.h"

#include "app/shared_values.h"

#include <QPainter>
#include <cmath>

SpectrumDisplay::SpectrumDisplay() = default;

int SpectrumDisplay::bar_height(float magnitude, int max_height)
{
    const double v = std::fabs(static_cast<double>(magnitude)) * 500.0;
    if (!(v < max_height)) // also catches NaN and infinities
        return std::isnan(v) ? 0 : max_height;
    return static_cast<int>(v);
}

bool SpectrumDisplay::draw_frame()
{
    QImage* target = shared().vision;
    if (!target || target->isNull())
        return false;
    const bool playing = source_ && source_(bins_.data());
    if (playing) {
        for (int i = 0; i < k_bars; ++i) {
            const int bin = k_first_bin + i * look_.bin_step;
            const float v = bin < k_bins ? bins_[bin] : 0.0f;
            const int h = bar_height(v, look_.max_height);
            peak_level_[i] = h >= peak_level_[i] ? h : std::max(0, peak_level_[i] - look_.peak_fall);
            bar_level_[i] = h >= bar_level_[i] ? h : std::max(0, bar_level_[i] - look_.bar_fall);
        }
    }
    // Silence, a stop, or bars that rest at their height paint the same picture
    // again: ten times a second, that would be work for nothing, here and on screen.
    const Shown now{target, playing, bar_level_, peak_level_};
    if (shown_ == now || (!playing && !look_.clear_each_frame))
        return false;
    shown_ = now;

    QPainter painter(target);
    if (look_.clear_each_frame) {
        painter.fillRect(target->rect(), look_.back_colour);
        if (!background_.isNull())
            painter.drawImage(0, 0, background_);
    }
    if (!playing)
        return true;
    const int base = target->height() - 2;
    for (int i = 0; i < k_bars; ++i) {
        const int x = i * (look_.bar_width + 1);
        if (x >= target->width())
            continue; // drawn off the picture: nothing to see
        if (look_.show_peaks) {
            const int y = base - peak_level_[i];
            painter.fillRect(QRect(x, y, look_.bar_width, 1), look_.peak_colour);
        }
        if (bar_level_[i] > 0)
            painter.fillRect(QRect(x, base - bar_level_[i], look_.bar_width, bar_level_[i]), look_.bar_colour);
    }
    return true;
}
