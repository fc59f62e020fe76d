#pragma once

#include "ui/skinned_window.h"

// The catalogue, one folder at a time; home of the player controller.
class StationListWindow : public SkinnedWindow {
    Q_OBJECT
public:
    explicit StationListWindow(QWidget* parent = nullptr);

    static constexpr int k_width = 212;
    static constexpr int k_height = 471;
};
