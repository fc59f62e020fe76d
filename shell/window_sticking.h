#pragma once

#include "shell/settings_keys.h"

#include <QList>
#include <QPoint>
#include <QRect>

class QWidget;

// Remembers where the two main windows were, snaps the station list under the
// control window when it is dropped near that place, and moves it along while it is
// stuck. Every move of either window is saved once the window has rested; every
// check writes the stuck state.
class WindowSticking {
public:
    static constexpr int k_stick_offset = 70; // the control window's height
    // A drag moves a window hundreds of times: its position goes to the file once
    // it has rested this long (and at exit), not at every step.
    static constexpr int k_rest_ms = 300;

    // A stored coordinate beyond this is damage; it is brought to this before the
    // window is placed (no screen reaches that far).
    static constexpr int k_max_coordinate = 32767;
    // A window shows at least this much of itself, across and down, on some screen,
    // or it is brought back.
    static constexpr int k_min_visible = 20;

    // Whether windows can be placed at all. A Wayland compositor places every window
    // itself and tells it nothing of where: there no position is restored or saved
    // (the ones stored on X11 stay for the next time) and the list does not stick.
    static bool placement_available();

    // Restores a window's remembered position: top first (when stored), then left
    // (0 when not stored).
    static void restore_position(QWidget* window, const SettingKey& left, const SettingKey& top);
    // Brings a window that shows less than k_min_visible pixels on every screen back
    // against the nearest edges of the nearest screen; a stuck list comes along under
    // the control window. Run once the windows are placed and the options are read;
    // the caller saves the places.
    static void keep_on_screen();
    // Whether the list is hung under the control window and follows it.
    static bool list_is_stuck();
    // Where a window at `window` goes so that it can be seen on one of `areas`:
    // unchanged when it shows enough on one of them, else entirely inside the
    // nearest one (its top left corner inside when it is larger).
    static QRect fit_on_screens(const QRect& window, const QList<QRect>& areas);
    static void save_position(QWidget* window, const SettingKey& left, const SettingKey& top);
    // Writes the positions still waiting for their window to rest.
    static void flush_positions();

    // Run after the position of the moved window was saved.
    static void control_window_moved();
    static void list_window_moved();

    // T + 60 ≤ T' < T + 80 and L − 10 ≤ L' < L + 10.
    static bool in_capture_zone(QPoint control_top_left, QPoint list_top_left);

private:
    static void check_snap();
    static void follow_control_window();
};
