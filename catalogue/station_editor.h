#pragma once

#include "catalogue/station_draft.h"
#include "ui/skinned_window.h"

class ImageButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// The small skinned dialog in which a station is added or the selected one edited:
// its group, its name and its links, each with a bitrate label. It checks the input
// and hands the finished record to the station list. Closing only hides it; its
// fields keep their texts between openings except where an opening resets them.
class StationEditor : public SkinnedWindow {
    Q_OBJECT
public:
    static constexpr const char* k_bitrates =
        "8Кбит\r\n16Кбит\r\n24Кбит\r\n32Кбит\r\n64Кбит\r\n128Кбит\r\n256Кбит\r\n320Кбит\r\n512Кбит\r\n1024Кбит";
    static constexpr int k_default_bitrate = 5; // 128Кбит

    explicit StationEditor(QWidget* parent = nullptr);

    bool edit_mode() const { return edit_mode_; }
    const StationDraft& draft() const { return draft_; }

    QLineEdit* name_field() const { return name_; }
    QComboBox* group_field() const { return group_; }
    QLineEdit* link_field() const { return link_; }
    QComboBox* bitrate_field() const { return bitrate_; }
    QListWidget* links_list() const { return links_; }
    QPushButton* add_link_button() const { return add_link_; }
    QPushButton* remove_link_button() const { return remove_link_; }
    ImageButton* add_save_button() const { return save_add_; }
    ImageButton* edit_save_button() const { return save_edit_; }
    ImageButton* close_button() const { return close_; }
    // The save button of the current mode, the one in front.
    ImageButton* save_button() const;

public slots:
    void open_add();
    void open_edit();
    void add_link();
    void remove_link();
    void save_added();
    void save_edited();

signals:
    // A record to append, save and show.
    void record_ready(const QString& record);
    // The selected station's old record is to go; sent only once the edited one
    // passed every test, right before its record_ready.
    void replace_requested();

protected:
    bool event(QEvent* event) override;

private:
    void fill_groups();
    void show_links();
    void show_in_front();
    void refuse(const QString& message);

    StationDraft draft_;
    bool edit_mode_ = false;

    ImageButton* close_ = nullptr;
    QLineEdit* name_ = nullptr;
    QComboBox* group_ = nullptr;
    QLineEdit* link_ = nullptr;
    QComboBox* bitrate_ = nullptr;
    QPushButton* add_link_ = nullptr;
    QListWidget* links_ = nullptr;
    QPushButton* remove_link_ = nullptr;
    ImageButton* save_add_ = nullptr;
    ImageButton* save_edit_ = nullptr;
};
