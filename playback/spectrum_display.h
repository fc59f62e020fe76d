#pragma once

#include <QColor>
#include <QImage>
#include <array>
#include <functional>
#include <optional>

// The small spectrum analyser: bars with falling peaks drawn from the FFT of the
// audio being played, into the picture the control window shows.
class SpectrumDisplay {
public:
    // Fills 512 magnitudes and returns true, or returns false when nothing plays.
    using Source = std::function<bool(float* bins)>;

    static constexpr int k_bars = 129;
    static constexpr int k_bins = 512;
    static constexpr int k_first_bin = 5; // the lowest bins are never shown

    struct Look {
        QColor back_colour{0, 0, 0};
        int bar_width = 5;
        int max_height = 6;
        QColor bar_colour{128, 128, 128};
        QColor peak_colour{255, 255, 255};
        int bin_step = 1;
        int bar_fall = 1;
        int peak_fall = 1;
        bool show_peaks = true;
        bool clear_each_frame = true;
    };

    SpectrumDisplay();

    void set_source(Source source) { source_ = std::move(source); }
    void set_background(const QImage& background)
    {
        background_ = background;
        shown_.reset();
    }
    void set_look(const Look& look)
    {
        look_ = look;
        shown_.reset();
    }

    // One frame into the picture named by the shared value `vision` (skipped when
    // there is none). False when the picture came out as it was, unpainted: it
    // needs no repaint on screen either.
    bool draw_frame();

    // The height a magnitude gives before the fall rules: trunc(v·500), at most the
    // full height.
    static int bar_height(float magnitude, int max_height);

    const std::array<int, k_bars>& bar_levels() const { return bar_level_; }
    const std::array<int, k_bars>& peak_levels() const { return peak_level_; }

private:
    Look look_;
    QImage background_;
    Source source_;
    std::array<float, k_bins> bins_{};
    std::array<int, k_bars> bar_level_{};
    std::array<int, k_bars> peak_level_{};
    // What the picture shows since the last frame painted.
    struct Shown {
        const QImage* target = nullptr;
        bool playing = false;
        std::array<int, k_bars> bars{};
        std::array<int, k_bars> peaks{};
        bool operator==(const Shown&) const = default;
    };
    std::optional<Shown> shown_;
};
