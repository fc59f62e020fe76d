#pragma once

#include <QColor>
#include <QPixmap>
#include <QPoint>
#include <QWidget>

#include "app/value.h"

// A top-level window without frame or caption, drawn from one picture and shaped
// by it: the pixels of the key colour are cut away. Pressing on its background (or
// on a widget made a drag area) moves it with the window system's move loop.
class SkinnedWindow : public QWidget {
    Q_OBJECT
public:
    explicit SkinnedWindow(QWidget* parent = nullptr);

    // Sets the picture, resizes the window to it and cuts the key colour away (an
    // invalid key keeps the whole rectangle).
    void set_face(const QPixmap& picture, const QColor& key = QColor());
    const QPixmap& face() const { return face_; }

    // The opacity rule: a value whose low byte is 255 makes the window opaque and
    // not layered, any other value gives it that constant alpha; the same value twice
    // in a row does nothing.
    void set_opacity(int value);
    bool is_layered() const { return layered_; }

    // Presses on `area` move the window too.
    void make_drag_area(QWidget* area);

    // A window that is not draggable ignores presses on its background.
    void set_draggable(bool on) { draggable_ = on; }

    // Starts moving the window with the pointer, as a press on a caption would.
    void begin_drag();

    // Moves without resizing, raising or activating (placement of remembered
    // positions and of a stuck window).
    void place_at(int left, int top);

    // Puts the window in the middle of the screen's work area.
    void centre_on_screen();
    // Whether the desktop lists the window in its task bar. The skinned windows
    // stay out of it (their way back is the tray icon); where there is no tray, a
    // minimised window needs the entry to be found again. Keeps the window's
    // place and whether it is shown or minimised.
    void set_task_bar_entry(bool on);
    bool has_task_bar_entry() const { return windowType() != Qt::Tool; }

    // Shows the window, not minimised, whatever state it was hidden in.
    void show_normally();

    // A show request carrying a value: the integer 0 hides the window, anything
    // else shows it in front.
    void show_for(const Value& value);

    // Shows a window the desktop brought back from its minimised state in a native
    // window of its own (see renew_after_restore_).
    void setVisible(bool visible) override;

signals:
    void moved();
    // The window took a new opacity value.
    void opacity_applied(int value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPixmap face_;
    bool layered_ = false;
    int last_opacity_ = -1;
    bool has_opacity_ = false;
    // Without a window manager that runs move loops the window follows the pointer
    // itself: the offset of the press inside the window.
    bool draggable_ = true;
    bool manual_drag_ = false;
    QPoint drag_offset_;
    // Minimising tells the X window manager to start the window iconic whenever it
    // is mapped again, and a window the desktop brings back (its task bar, its window
    // list) is never told otherwise: hidden and shown again, or given a new type, it
    // would go straight back into the task bar. Such a window is shown next time in
    // a new native window, which starts as Qt knows the window to be.
    bool renew_after_restore_ = false;
};

// The window's outline: every pixel of the picture that is not the key colour.
QRegion face_region(const QImage& picture, const QColor& key);
