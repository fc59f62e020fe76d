#pragma once

#include "app/value.h"
#include "shell/options_model.h"
#include "ui/skinned_window.h"

#include <functional>

class ImageButton;
class LedLadder;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QTabBar;

// The options on three pages, "Интерфейс", "Звук" and "Запись". It also reads them
// at start-up, before the audio output is opened. Every change is written at once:
// there is no OK and no Cancel.
class SettingsWindow : public SkinnedWindow {
    Q_OBJECT
public:
    explicit SettingsWindow(QWidget* parent = nullptr);

    OptionsModel& options() { return options_; }

    // Reads every option into the pages (interface, sound, recording).
    void load_settings();

    // Shows the window for any value but the integer 0, which hides it.
    void show_settings(const Value& value);

    QTabBar* tabs() const { return tabs_; }
    QWidget* page(int index) const { return pages_[index]; }
    QCheckBox* logo_box() const { return logo_box_; }
    QCheckBox* sticking_box() const { return sticking_box_; }
    QCheckBox* updates_box() const { return updates_box_; }
    QCheckBox* open_folder_box() const { return open_folder_box_; }
    QCheckBox* split_box() const { return split_box_; }
    QCheckBox* from_start_box() const { return from_start_box_; }
    QComboBox* rate_list() const { return rate_list_; }
    QLineEdit* folder_field() const { return folder_field_; }
    LedLadder* opacity_bar() const { return opacity_bar_; }
    ImageButton* less_opaque_button() const { return less_opaque_; }
    ImageButton* more_opaque_button() const { return more_opaque_; }

    // Overridable for tests: asks the user for a folder ("" = cancelled).
    std::function<QString(const QString& start)> choose_folder;

signals:
    // Every time the opacity is set, after the window applied it to itself.
    void opacity_changed(int value);

private:
    void build_interface_page(QWidget* page);
    void build_sound_page(QWidget* page);
    void build_recording_page(QWidget* page);
    void bind_options();
    void show_page(int index);
    void browse_for_folder();

    OptionsModel options_;
    QTabBar* tabs_ = nullptr;
    QWidget* pages_[3] = {};
    QCheckBox* logo_box_ = nullptr;
    QCheckBox* sticking_box_ = nullptr;
    QCheckBox* updates_box_ = nullptr;
    QCheckBox* open_folder_box_ = nullptr;
    QCheckBox* split_box_ = nullptr;
    QCheckBox* from_start_box_ = nullptr;
    QComboBox* rate_list_ = nullptr;
    QLineEdit* folder_field_ = nullptr;
    LedLadder* opacity_bar_ = nullptr;
    ImageButton* less_opaque_ = nullptr;
    ImageButton* more_opaque_ = nullptr;
    bool bar_held_ = false;
};
