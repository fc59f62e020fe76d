#pragma once

#include "ui/skinned_window.h"

// Announces a newer version with its size, notes and download link.
class UpdateDialog : public SkinnedWindow {
    Q_OBJECT
public:
    explicit UpdateDialog(QWidget* parent = nullptr);
};
