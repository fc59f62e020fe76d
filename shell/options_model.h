#pragma once

#include "shell/settings_keys.h"

#include <QObject>
#include <QString>
#include <QStringList>

// The nine options of the settings window, with the one rule for reading them at
// start and for every change the user makes: the key is written at once and the
// shared value follows. The settings window binds its controls to this model.
class OptionsModel : public QObject {
    Q_OBJECT
public:
    explicit OptionsModel(QObject* parent = nullptr);

    static const QStringList& sample_rates(); // the sample-rate list, by index

    // Reads every option, normalises it and writes it back: the interface options,
    // then the sound option, then the recording options.
    void load_settings();

    void set_logo_show(bool on);
    void set_list_sticking(bool on);
    void set_check_updates(bool on);
    void set_sample_rate_index(int index);
    void set_rec_folder(const QString& folder);
    void set_split_tracks(bool on);
    void set_open_folder_after_recording(bool on);
    void set_record_from_start(bool on);

    // Opacity, 50…255 (255 = opaque), stored as its decimal text.
    void set_opacity(int value);
    void opacity_more();                      // +2, at most 255
    void opacity_less();                      // −2, at least 50
    void opacity_from_bar(int x, int width);  // a pointer reading of the opacity bar

    bool logo_show() const { return logo_show_; }
    bool list_sticking() const { return list_sticking_; }
    bool check_updates() const { return check_updates_; }
    int sample_rate_index() const { return sample_rate_index_; }
    QString rec_folder() const { return rec_folder_; }
    bool split_tracks() const { return split_tracks_; }
    bool open_folder_after_recording() const { return open_folder_after_; }
    bool record_from_start() const { return record_from_start_; }
    int opacity() const { return opacity_; }

    static constexpr int k_min_opacity = 50;
    static constexpr int k_max_opacity = 255;
    static constexpr int k_default_opacity = 250;

signals:
    void logo_show_changed(bool on);
    void list_sticking_changed(bool on);
    void check_updates_changed(bool on);
    void sample_rate_index_changed(int index);
    void rec_folder_changed(const QString& folder);
    void split_tracks_changed(bool on);
    void open_folder_after_recording_changed(bool on);
    void record_from_start_changed(bool on);
    // Fired whenever the opacity is set, the same value again included.
    void opacity_changed(int value);

private:
    // Writes a yes/no option as "1" or "0" and publishes it as 1 or 0.
    static void store_switch(const SettingKey& key, bool on, bool& field, int& published);

    bool logo_show_ = false;
    bool list_sticking_ = false;
    bool check_updates_ = false;
    int sample_rate_index_ = -1;
    QString rec_folder_;
    bool split_tracks_ = false;
    bool open_folder_after_ = false;
    bool record_from_start_ = true;
    int opacity_ = k_max_opacity;
};
