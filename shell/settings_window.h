#pragma once

#include "shell/options_model.h"
#include "ui/skinned_window.h"

// The options on three pages. It also reads them at start-up, before the audio
// output is opened; every change is written at once.
class SettingsWindow : public SkinnedWindow {
    Q_OBJECT
public:
    explicit SettingsWindow(QWidget* parent = nullptr);

    OptionsModel& options() { return options_; }

    // Reads every option into the pages (interface, sound, recording).
    void load_settings();

signals:
    // Every time the opacity is set, after the window applied it to itself.
    void opacity_changed(int value);

private:
    OptionsModel options_;
};
