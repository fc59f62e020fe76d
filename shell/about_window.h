#pragma once

#include "ui/skinned_window.h"

// The program's name, the about text and the usage-counter picture.
class AboutWindow : public SkinnedWindow {
    Q_OBJECT
public:
    explicit AboutWindow(QWidget* parent = nullptr);
};
