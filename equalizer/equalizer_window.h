#pragma once

#include "ui/skinned_window.h"

// The nine band sliders and the presets.
class EqualizerWindow : public SkinnedWindow {
    Q_OBJECT
public:
    explicit EqualizerWindow(QWidget* parent = nullptr);
};
