#pragma once

#include "playback/spectrum_display.h"
#include "ui/skinned_window.h"

#include <QImage>
#include <QTimer>

class ImageButton;
class LedLadder;
class PopupMenu;
class QLabel;
class StatusArea;
class SpectrumArea;

// The player's face: play and stop, volume, spectrum and status, recording, the
// link chooser and the menus. It does no audio work: every action becomes a
// notification (a signal) and every change of playback state comes back as a
// command (a slot).
class ControlWindow : public SkinnedWindow {
    Q_OBJECT
public:
    explicit ControlWindow(QWidget* parent = nullptr);
    ~ControlWindow() override;

    static constexpr int k_initial_left = 35;
    static constexpr int k_initial_top = 105;
    static constexpr int k_status_width = 108;
    static constexpr int k_scroll_step = 3;
    static constexpr int k_max_link_items = 100;
    static constexpr int k_max_link_label = 100;

    // Where the spectrum comes from (the player controller).
    void set_spectrum_source(SpectrumDisplay::Source source);

    // The parts tests and the menus drive.
    ImageButton* play_button() const { return play_; }
    ImageButton* stop_button() const { return stop_; }
    ImageButton* record_button() const { return record_; }
    ImageButton* pause_button() const { return pause_; }
    ImageButton* title_start_button() const { return title_start_; }
    PopupMenu* past_menu() const { return past_menu_; }
    ImageButton* volume_up_button() const { return volume_up_; }
    ImageButton* volume_down_button() const { return volume_down_; }
    ImageButton* close_button() const { return close_; }
    ImageButton* list_button() const { return list_; }
    ImageButton* menu_button() const { return menu_; }
    LedLadder* volume_ladder() const { return ladder_; }
    QLabel* link_label() const { return link_label_; }
    PopupMenu* close_menu() const { return close_menu_; }
    PopupMenu* main_menu() const { return main_menu_; }
    PopupMenu* link_menu() const { return link_menu_; }
    SpectrumDisplay& spectrum() { return spectrum_; }
    const QImage& spectrum_picture() const { return vision_; }
    const QImage& status_picture() const { return status_picture_; }
    int status_x() const { return status_x_; }
    QWidget* status_area() const { return status_area_; }
    bool playing_look() const; // the stop button is in front

    // A reading of the ladder at x: x / width · 100, rounded (halves to even).
    int ladder_level_at(int x) const;

public slots:
    void show_window();                    // command 0
    void close_window();                   // command 1
    void set_volume_level(int percent);    // command 2: the volume change steps
    void show_stopped_state();             // command 3: play in front
    void show_playing_state();             // command 4: stop in front, link menu and label
    void recording_ended(int flag);        // command 5
    void apply_opacity(int value);         // command 7
    // What the station's kept past allows now: the pause control shows pause or go
    // on, the start of the song is offered when it is kept, live when behind.
    void show_past_state(bool kept, bool paused, bool title_start, bool behind);

    void volume_up();
    void volume_down();
    void click_play();                     // as a click on the play button
    void click_stop();                     // as a click on the stop button
    void choose_link(int item);            // a link menu choice

    // One 100 ms tick: the status line moves and both displays are redrawn. The
    // ticks run while the window is on screen (not hidden, not minimized).
    void tick();
    bool ticking() const { return timer_.isActive(); }

signals:
    void close_menu_choice(int item);       // notification 1
    void volume_percent(int percent);       // notification 2
    void play_requested();                  // notification 3
    void stop_requested();                  // notification 4
    void list_button_clicked();             // notification 5
    void main_menu_choice(int item);        // notification 6
    void recording_flag_changed(int flag);  // notification 7
    void pause_toggled();
    void title_start_requested();
    void live_requested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void follow_ladder(int x);
    void draw_status();
    void take_up_status();
    void refresh_link_menu();
    void show_past_menu();
    void show_past_controls();

    ImageButton* stop_ = nullptr;
    ImageButton* play_ = nullptr;
    ImageButton* close_ = nullptr;
    ImageButton* list_ = nullptr;
    ImageButton* menu_ = nullptr;
    ImageButton* volume_down_ = nullptr;
    ImageButton* volume_up_ = nullptr;
    ImageButton* record_ = nullptr;
    ImageButton* pause_ = nullptr;
    ImageButton* title_start_ = nullptr;
    PopupMenu* past_menu_ = nullptr;
    bool past_kept_ = false;
    bool past_paused_ = false;
    bool past_behind_ = false;
    LedLadder* ladder_ = nullptr;
    QLabel* link_label_ = nullptr;
    QWidget* spectrum_area_ = nullptr;
    QWidget* status_area_ = nullptr;
    PopupMenu* close_menu_ = nullptr;
    PopupMenu* main_menu_ = nullptr;
    PopupMenu* link_menu_ = nullptr;

    SpectrumDisplay spectrum_;
    QImage vision_;          // the spectrum area's picture, published as `vision`
    QImage status_background_;
    QImage status_picture_;
    int status_x_ = 0;
    // The status text last taken up, what of it is shown, and its width: the text
    // may be a megabyte long, so it is cut and measured once per change, not per tick.
    QString status_seen_;
    QString status_shown_;
    int status_width_ = 0;
    QImage status_text_; // status_shown_ drawn, k_status_margin free on either side
    static constexpr int k_status_margin = 4;
    bool ladder_held_ = false;
    QTimer timer_;
};
