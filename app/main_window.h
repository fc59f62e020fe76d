#pragma once

#include "ui/skinned_window.h"

#include <QElapsedTimer>
#include <QTimer>

#include <memory>

class AboutWindow;
class ControlWindow;
class EqualizerWindow;
class LogoProgressBar;
class MprisService;
class NotificationSound;
class PlayerController;
class PopupMenu;
class TrayIcon;
class QLabel;
class SettingsWindow;
class StationListWindow;
class UpdateCheck;
class UpdateDialog;
class UsageCounter;

// The start-up logo and the owner of every other window and service. It routes the
// windows' notifications to each other's commands; closing it ends the program.
class MainWindow : public SkinnedWindow {
    Q_OBJECT
public:
    static constexpr int k_logo_ticks = 50;
    static constexpr int k_logo_tick_ms = 18;
    static constexpr int k_update_tick_ms = 60000;
    static constexpr int k_update_ticks = 30;
    // How long after the windows appear, or a stream starts playing, the pages that
    // only start-up used are given back.
    static constexpr int k_settle_ms = 3000;
    // Told once per run when setting.ini cannot be written (a read-only data folder):
    // the program goes on with what it holds, and nothing of it reaches the next start.
    static constexpr const char* k_settings_not_saved_text =
        "Не удалось сохранить настройки в файл\r\n%1\r\nИзменения пропадут после выхода из программы.";

    // Creates every window and service, hidden.
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // The start-up sequence, run once before the event loop starts.
    void start();

    // Every exit item of the program ends up here, and so do the signals that ask
    // the process to end and the end of the desktop session.
    void exit_program();
    // What the exit writes, for a session manager that may end the process
    // without asking it to quit.
    void save_for_exit();

    // The tray double click and "Свернуть": hides both working windows, then shows
    // them again, in turn. Without a tray the control window is minimised instead,
    // to its task-bar entry, and the list is hidden until it comes back.
    void toggle_windows();
    // The control window's list button and the list's hide button: hides and shows
    // the list in turn.
    void toggle_list();
    // "Развернуть": shows both windows, whatever the counter says.
    void show_windows();
    // The desktop asks for the player (its controls, or a second start): both
    // windows shown and in front.
    void raise_windows();
    // The tray menu's items, by number.
    void tray_menu_choice(int item);
    // The control window's main menu, by number.
    void main_menu_choice(int item);
    // Opens the program's web site (nothing when the build names none).
    void open_web_site();
    // The tray icon's left click: the station and track in a balloon.
    void show_tray_balloon();
    // The windows were put away by the toggle or by the desktop.
    bool windows_away() const { return toggle_counter_ == 1; }

    ControlWindow* control_window() const { return control_.get(); }
    StationListWindow* station_list_window() const { return list_.get(); }
    PlayerController* player() const { return player_.get(); }
    EqualizerWindow* equalizer_window() const { return equalizer_.get(); }
    SettingsWindow* settings_window() const { return settings_.get(); }
    AboutWindow* about_window() const { return about_.get(); }
    UpdateDialog* update_dialog() const { return update_.get(); }
    UpdateCheck* update_check() const { return update_check_.get(); }
    UsageCounter* usage_counter() const { return counter_.get(); }
    MprisService* mpris() const { return mpris_.get(); }
    LogoProgressBar* progress_bar() const { return progress_; }
    TrayIcon* tray_icon() const { return tray_; }
    PopupMenu* tray_menu() const { return tray_menu_; }
    int window_toggle_counter() const { return toggle_counter_; }
    int list_toggle_counter() const { return list_toggle_counter_; }
    QTimer& logo_timer() { return logo_timer_; }
    QTimer& update_timer() { return update_timer_; }
    bool started() const { return finished_; }

signals:
    // The working windows are shown and the logo is gone.
    void start_up_finished();
    // An update check is due (at the end of start-up and every 30 minutes).
    void update_check_due();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void route_notifications();
    void route_update_and_counter();
    void route_desktop_controls();
    // The update check found another version: the dialog and the sound, when the
    // user wants to hear of updates.
    void announce_update();
    void logo_tick();
    void finish_start_up();
    void update_tick();
    void apply_opacity_everywhere(int value);
    QString station_balloon_text() const;
    // Shows the control window, also from minimised.
    void bring_back_control();
    // The notification area appeared or went away: the windows put away keep a way back.
    void follow_tray_presence(bool available);
    // Without a tray the control window's task-bar entry minimises and restores it:
    // the list goes and comes with it, as with "Свернуть".
    void follow_control_state();
    // While the windows are away and no tray shows a balloon, a new track is told
    // by a desktop message.
    void announce_title(const QString& title);

    LogoProgressBar* progress_ = nullptr;
    TrayIcon* tray_ = nullptr;
    PopupMenu* tray_menu_ = nullptr;
    int toggle_counter_ = 0;
    int list_toggle_counter_ = 0;
    QLabel* version_label_ = nullptr;
    QTimer logo_timer_;
    int logo_counter_ = 0;
    QTimer update_timer_;
    QTimer settle_timer_;
    int update_counter_ = 0;
    bool finished_ = false;
    bool ending_ = false;

    std::unique_ptr<PlayerController> player_;
    std::unique_ptr<ControlWindow> control_;
    std::unique_ptr<StationListWindow> list_;
    std::unique_ptr<AboutWindow> about_;
    std::unique_ptr<EqualizerWindow> equalizer_;
    std::unique_ptr<SettingsWindow> settings_;
    std::unique_ptr<UpdateDialog> update_;
    std::unique_ptr<UpdateCheck> update_check_;
    std::unique_ptr<UsageCounter> counter_;
    std::unique_ptr<NotificationSound> sound_;
    std::unique_ptr<MprisService> mpris_;
};
