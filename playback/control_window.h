#pragma once

#include "ui/skinned_window.h"

// The player's face: play and stop, volume, spectrum and status, recording, the
// link chooser and the menus.
class ControlWindow : public SkinnedWindow {
    Q_OBJECT
public:
    explicit ControlWindow(QWidget* parent = nullptr);

    static constexpr int k_initial_left = 35;
    static constexpr int k_initial_top = 105;
};
