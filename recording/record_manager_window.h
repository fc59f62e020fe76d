#pragma once

#include "app/value.h"
#include "recording/recorder.h"
#include "ui/skinned_window.h"

#include <QStringList>

#include <functional>
#include <optional>

class ImageButton;
class PopupMenu;
class QLabel;
class QLineEdit;
class QTreeWidget;
class TrayIcon;

// Shows a recording while it runs: station, title at the start, folder, the file
// being written with its time and size, and every file written so far. It holds
// the button that stops the recording and can hide into a tray icon of its own.
class RecordManagerWindow : public SkinnedWindow {
    Q_OBJECT
public:
    static constexpr const char* k_tray_tip =
        "Ondari  (Менеджер записи)\r\nКлик  левой кнопкой - ИНФОРМАЦИЯ\r\nКлик правой кнопкой - МЕНЮ";

    // The reports' values are read from `recorder` (which must outlive this window).
    explicit RecordManagerWindow(const Recorder* recorder, QWidget* parent = nullptr);
    ~RecordManagerWindow() override;

    // The rows as "№|file|time|size", for tests and the screenshot tool.
    QStringList rows() const;
    int row_counter() const { return row_counter_; }
    int current_row() const { return current_row_; }
    int in_tray() const { return in_tray_; }
    TrayIcon* tray_icon() const { return tray_; }
    PopupMenu* tray_menu() const { return tray_menu_; }
    QLineEdit* station_field() const { return station_; }
    QLineEdit* track_field() const { return track_; }
    QLineEdit* folder_field() const { return folder_; }
    QLineEdit* file_field() const { return file_; }
    QLineEdit* time_field() const { return time_; }
    QLineEdit* size_field() const { return size_; }
    ImageButton* stop_button() const { return stop_; }
    ImageButton* tray_button() const { return tray_button_; }
    // What a left click on the tray icon shows.
    QString balloon_text() const;

public slots:
    // 1: a report of the recorder, its value in the recorder's last_report.
    void recorder_report(Recorder::Report kind);
    // 2: the list window was shown (any value but the integer 0) or hidden.
    void follow_list_window(const Value& flag);
    // The tray button: hides into the tray, and flips whether the window follows
    // the list. Without a tray it minimises the window to its task-bar entry, so
    // that the stop button stays in reach.
    void to_tray();
    // The tray menu's "Развернуть" and a double click on the tray icon.
    void restore();

signals:
    void stop_requested();

protected:
    void changeEvent(QEvent* event) override;

private:
    void hide_to_tray();
    // The notification area appeared or went away.
    void follow_tray_presence(bool available);
    void rewrite_current_row();
    // The row's cells as the fields stand: number, file, time, size.
    QStringList row_cells() const;

    const Recorder* recorder_;
    QLineEdit* station_ = nullptr;
    QLineEdit* track_ = nullptr;
    QLineEdit* folder_ = nullptr;
    QLineEdit* file_ = nullptr;
    QLineEdit* time_ = nullptr;
    QLineEdit* size_ = nullptr;
    QTreeWidget* list_ = nullptr;
    ImageButton* stop_ = nullptr;
    ImageButton* tray_button_ = nullptr;
    TrayIcon* tray_ = nullptr;
    PopupMenu* tray_menu_ = nullptr;

    int row_counter_ = 0;
    int current_row_ = 0;
    int in_tray_ = 0;
    // The file being written: its row keeps the name while the field shows a
    // failure, and the name comes back into the field once data flows again.
    QString file_name_;
    bool failure_shown_ = false;
    // The file being written lacks audio where the connection was down.
    bool audio_missing_ = false;
};
