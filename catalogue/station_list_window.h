#pragma once

#include "app/value.h"
#include "catalogue/last_station.h"
#include "catalogue/station_catalogue.h"
#include "recording/recording_source.h"
#include "ui/skinned_window.h"

#include <QPointer>

#include <memory>

class DirectoryClient;
class HttpTransport;
struct FoundStation;
class ImageButton;
class ListRecording;
class PlayerController;
class PopupMenu;
class RecordManagerWindow;
class Recorder;
class QLabel;
class StationEditor;
class StationListGrip;
class StationRowsModel;
class StationSearchWindow;
class StationTable;

// The catalogue, one folder at a time, in a narrow skinned window: open folders,
// play a station, add, edit and delete stations. It owns the catalogue, the station
// editor, the recorder and the record manager, and hosts the player controller (not
// owning it): commands for the player pass through it and the player's
// notifications come out of it.
class StationListWindow : public SkinnedWindow {
    Q_OBJECT
public:
    static constexpr int k_width = 212;
    static constexpr int k_height = 471;
    static constexpr int k_table_height = 357;
    // Window height minus table height, once the height was set by the user.
    static constexpr int k_table_margin = 78;
    // A stored height below this is not applied at start.
    static constexpr int k_min_stored_height = 30;
    // The grip stops here, so header, panel and a few rows always stay in view.
    static constexpr int k_min_drag_height = 150;
    // The available height of the tallest screen: no stored height goes beyond it.
    static int tallest_screen_room();

    static constexpr const char* k_delete_question = "Вы уверены что хотите\r\nудалить выбранную станцию?";
    static constexpr const char* k_delete_caption = "Удаление станци";
    static constexpr const char* k_save_failed_text =
        "Не удалось сохранить список станций в файл\r\n%1\r\nИзменения пропадут после выхода из программы.";
    static constexpr const char* k_menu_items = "Добавить\r\nРедактировать\r\nУдалить";

    // Plays the last station again, loads the catalogue (installing the shipped one
    // into an empty data folder), shows its rows with the last station's selected
    // and takes the stored height.
    // Created hidden. The player may come now or later (set_player); a station
    // chosen before it came is opened when it comes.
    // The list hosts the player and the recorder, which connects through `recording`
    // (none: nothing is recorded).
    explicit StationListWindow(PlayerController* player = nullptr, RecordingSourceFactory recording = {},
                               QWidget* parent = nullptr);
    ~StationListWindow() override;

    // The previous player is let go.
    void set_player(PlayerController* player);
    // The station directory is searched through this transport, at the address the
    // build or ONDARI_DIRECTORY_URL names; without an address the search button
    // stays greyed and nothing is ever asked.
    void set_station_directory(std::unique_ptr<HttpTransport> transport);

    // The operations of the list, in the order the user's actions run them.
    void refresh_rows();
    void row_selected();
    void activate_row();
    void choose_link();
    void delete_selected_station();
    // Sets the window height and the table's (78 less), and places the grip and the
    // panel.
    void set_window_height(int height);
    int table_height() const { return table_height_; }
    // A list hung under another window `above` pixels tall that could not fit below
    // it on its screen at any height of that window is shortened to the room under
    // its top, so its grip can be reached; the new height is stored. A list that
    // would fit keeps the height its user gave it, wherever it was put.
    void fit_below(int above);

    StationCatalogue& catalogue() { return catalogue_; }
    StationRowsModel* rows() const { return model_; }
    StationTable* table() const { return table_; }
    StationEditor* editor() const { return editor_; }
    Recorder* recorder() const;
    RecordManagerWindow* record_manager() const;
    PopupMenu* context_menu() const { return menu_; }
    QLabel* path_label() const { return path_label_; }
    QWidget* grip() const;
    ImageButton* hide_button() const { return hide_; }
    ImageButton* add_button() const { return add_; }
    ImageButton* edit_button() const { return edit_; }
    ImageButton* delete_button() const { return delete_; }
    ImageButton* search_button() const { return search_; }
    StationSearchWindow* search_window() const { return search_window_; }
    DirectoryClient* directory() const { return directory_; }

    // The search button and Ctrl+F: the search window in front (nothing while the
    // search is off).
    void open_search();
    // A station found in the directory plays as a catalogue station does.
    void play_found_station(const FoundStation& station);
    // Adds it to the catalogue and tells the search window what came of it.
    void add_found_station(const FoundStation& station, const QString& folder);

public slots:
    // 0: the integer 0 hides the window and gives the activation back; any other
    // value shows it in front.
    void show_list(const Value& value);
    // 1: hides the window (closing only hides).
    void close_list();
    // 2, 4, 7: for the player.
    void set_volume_percent(int percent);
    void stop_playback();
    void set_eq_band(const QString& text);
    // 3: the user picked another link of the station (lostbit changed).
    void rechoose_link();
    // 5: for the recorder.
    void set_recording(int flag);

signals:
    void list_moved();             // 0
    void volume_level(int percent); // 1
    void playback_started();       // 2
    void playback_stopped();       // 3
    void reconnecting();           // the player connects again after a drop
    void hide_clicked();           // 4
    void recorder_released(int flag); // 5
    void stream_opened();          // 6

private:
    // The last station's folder, links and name into the shared values, and its
    // stream asked for.
    void play_last_station(const LastStation& last);
    // The player's news into the list and its recorder.
    void follow_player();
    void open_station();
    void add_station();
    void edit_station();
    void ask_and_delete();
    void context_choice(int item);
    void append_from_editor(const QString& record);
    void save_or_tell();
    void follow_grip(int pointer_y);
    void apply_height(int height, int table_height);
    void place_parts();
    // The last row of the table that the grip and the panel leave in view.
    int visible_table_bottom_for(int height) const;

    StationCatalogue catalogue_;
    QPointer<PlayerController> player_;
    ListRecording* recording_ = nullptr;
    // A station was chosen while no player was there yet.
    bool open_pending_ = false;
    QPointer<QWidget> previous_active_;

    QWidget* header_ = nullptr;
    QLabel* path_label_ = nullptr;
    ImageButton* hide_ = nullptr;
    StationTable* table_ = nullptr;
    StationRowsModel* model_ = nullptr;
    StationListGrip* grip_ = nullptr;
    QWidget* panel_ = nullptr;
    ImageButton* add_ = nullptr;
    ImageButton* edit_ = nullptr;
    ImageButton* delete_ = nullptr;
    ImageButton* search_ = nullptr;
    PopupMenu* menu_ = nullptr;
    StationEditor* editor_ = nullptr;
    StationSearchWindow* search_window_ = nullptr;
    DirectoryClient* directory_ = nullptr;
    int table_height_ = k_table_height;
};
