#pragma once

#include "equalizer/equalizer_state.h"
#include "ui/skinned_window.h"

#include <array>

class ImageButton;
class LedLadder;
class QComboBox;
class QLabel;

// The nine band sliders with their gains, and the presets. It owns the equalizer's
// model; every change leaves as set_eq_band for the player.
class EqualizerWindow : public SkinnedWindow {
    Q_OBJECT
public:
    static constexpr int k_slider_top = 33;
    static constexpr int k_slider_width = 15;
    static constexpr int k_slider_height = 65;
    static constexpr int k_label_top = 100;
    static constexpr std::array<int, EqualizerState::k_band_count> k_slider_left{17, 55, 93, 131, 169, 207, 245, 284, 321};
    static constexpr std::array<int, EqualizerState::k_band_count> k_label_left{17, 54, 93, 131, 170, 207, 244, 284, 321};

    // Created hidden; the working file's positions are applied at once.
    explicit EqualizerWindow(QWidget* parent = nullptr);

    EqualizerState& state() { return state_; }

    // The slider position for a pointer `y` pixels from a slider's top.
    static int position_at(int y);

    LedLadder* slider(int band) const { return sliders_[static_cast<std::size_t>(band)]; }
    QLabel* value_label(int band) const { return labels_[static_cast<std::size_t>(band)]; }
    QComboBox* preset_box() const { return presets_; }
    ImageButton* add_button() const { return add_; }
    ImageButton* delete_button() const { return delete_; }
    ImageButton* close_button() const { return close_; }
    QWidget* band_panel() const { return panel_; }

public slots:
    void show_equalizer();
    // A new stream opened: it gets the working file's bands.
    void stream_opened();

signals:
    void set_eq_band(const QString& text);

private:
    void build_band(int band);
    void show_position(int band, int position);
    void fill_preset_box();
    void follow_slider(int band, QPoint at);

    EqualizerState state_;
    QWidget* panel_ = nullptr;
    std::array<LedLadder*, EqualizerState::k_band_count> sliders_{};
    std::array<QLabel*, EqualizerState::k_band_count> labels_{};
    QComboBox* presets_ = nullptr;
    ImageButton* add_ = nullptr;
    ImageButton* delete_ = nullptr;
    ImageButton* close_ = nullptr;
    // The slider the left button went down on, or −1.
    int held_ = -1;
};
