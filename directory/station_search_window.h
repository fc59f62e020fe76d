#pragma once

#include "directory/directory_api.h"
#include "ui/skinned_window.h"

#include <QPointer>
#include <QTimer>

class DirectoryClient;
class FoundStationsModel;
class ImageButton;
class QComboBox;
class QLabel;
class QLineEdit;
class StationTable;

// The station directory's search in a skinned window: a name, a genre and a
// country narrow it, the stations found fill a table page by page, and a station is
// played or added to the catalogue from there. The window tells what it is doing
// in its status line and never waits for the network.
class StationSearchWindow : public SkinnedWindow {
    Q_OBJECT
public:
    // Typing waits this long for the next key before it searches.
    static constexpr int k_typing_pause_ms = 300;
    static constexpr const char* k_default_folder = "Найденные";
    static constexpr const char* k_searching_text = "Поиск станций...";
    static constexpr const char* k_nothing_found_text = "Ничего не найдено";
    static constexpr const char* k_found_text = "Найдено станций: %1";
    static constexpr const char* k_unavailable_text = "Каталог станций недоступен: %1";
    static constexpr const char* k_choose_station_text = "Выберите станцию в таблице";
    static constexpr const char* k_all_countries = "Все страны";

    explicit StationSearchWindow(QWidget* parent = nullptr);
    ~StationSearchWindow() override;

    // The client the window searches with (not owned); none leaves it idle.
    void set_client(DirectoryClient* client);

    // Shows the window in front with the keyboard in the search field; the country
    // list is asked for, and the most listened stations fill an empty table.
    void open_search();
    // A line for the status line (what adding a station came to).
    void tell(const QString& text);

    // Searches now with what the fields hold (the first page).
    void search_now();
    // The next page of the last search, added below.
    void load_more();
    // The selected station: played, or added to the folder of the folder field.
    void play_selected();
    void add_selected();
    // The folder field's choices: the catalogue's folders, and the default.
    void fill_folders();

    QLineEdit* name_field() const { return name_; }
    QLineEdit* tag_field() const { return tag_; }
    QComboBox* country_field() const { return country_; }
    QComboBox* folder_field() const { return folder_; }
    StationTable* table() const { return table_; }
    FoundStationsModel* results() const { return model_; }
    QLabel* status_label() const { return status_; }
    ImageButton* more_button() const { return more_; }
    ImageButton* add_button() const { return add_; }
    ImageButton* close_button() const { return close_; }
    QTimer& typing_timer() { return typing_; }

signals:
    // Through the player, as a catalogue station is played.
    void play_requested(const FoundStation& station);
    // To be added to the catalogue in `folder`; the answer comes back through tell().
    void add_requested(const FoundStation& station, const QString& folder);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void start(const DirectoryQuery& query, bool focus_results);
    void on_found(const DirectoryQuery& query, const std::vector<FoundStation>& stations, bool page_full);
    void on_failed(const DirectoryQuery& query, const QString& reason);
    void fill_countries();
    void set_busy(bool busy);
    DirectoryQuery query_from_fields() const;

    QPointer<DirectoryClient> client_;
    // The page asked for last; answers for any other are not this window's.
    DirectoryQuery asked_;
    bool asked_any_ = false;
    // The search whose stations the table shows, up to its last page that came.
    DirectoryQuery shown_;
    bool focus_results_ = false;
    // The last page was full: there may be more.
    bool more_possible_ = false;
    QTimer typing_;

    ImageButton* close_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLineEdit* tag_ = nullptr;
    QComboBox* country_ = nullptr;
    StationTable* table_ = nullptr;
    FoundStationsModel* model_ = nullptr;
    QLabel* status_ = nullptr;
    ImageButton* more_ = nullptr;
    QComboBox* folder_ = nullptr;
    ImageButton* add_ = nullptr;
};
