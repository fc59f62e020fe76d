/*
 * Shapes, paints and moves a frameless window drawn from one picture. set_face stores the picture
 * and cuts the window to it, and paintEvent draws it. Presses on the background or, through
 * eventFilter, on a drag area reach begin_drag, which hands the move to the window system or else
 * lets the mouse handlers follow the pointer. changeEvent notes a restore by the desktop, so that
 * setVisible can replace the native window at the next show.
 */
#include "ui/skinned_window.h"

#include "ui/skin.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QScreen>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>
#include <QWindowStateChangeEvent>

SkinnedWindow::SkinnedWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::Tool)
{
    setAttribute(Qt::WA_QuitOnClose, false);
    QPalette p = palette();
    p.setColor(QPalette::Window, skin::k_colour);
    setPalette(p);
    setAutoFillBackground(true);
}

QRegion face_region(const QImage& picture, const QColor& key)
{
    // RGB32 makes every pixel opaque, as key.rgb() is, so the comparison rests on colour alone.
    // The mask holds key pixels as white, which a QBitmap counts as unset, so the region is made
    // of the others.
    const QImage mask = picture.convertToFormat(QImage::Format_RGB32)
                            .createMaskFromColor(key.rgb(), Qt::MaskInColor);
    return QRegion(QBitmap::fromImage(mask));
}

void SkinnedWindow::set_face(const QPixmap& picture, const QColor& key)
{
    face_ = picture;
    // A null picture keeps the previous size and shape, and paintEvent then draws nothing over the
    // palette fill.
    if (picture.isNull())
        return;
    setFixedSize(picture.size());
    if (key.isValid())
        setMask(face_region(picture.toImage(), key));
    else
        clearMask();
    update();
}

void SkinnedWindow::set_opacity(int value)
{
    // The flag is needed because -1, the initial last_opacity_, is also a usable value: its low
    // byte is 255, so it means opaque.
    if (has_opacity_ && value == last_opacity_)
        return;
    has_opacity_ = true;
    last_opacity_ = value;
    // Only the low byte counts: 384 gives 128, an opacity of about 0.5, and 256 gives 0, fully
    // transparent.
    const int alpha = value & 0xFF;
    layered_ = alpha != 255;
    setWindowOpacity(layered_ ? alpha / 255.0 : 1.0);
    emit opacity_applied(value);
}

void SkinnedWindow::make_drag_area(QWidget* area)
{
    area->installEventFilter(this);
}

void SkinnedWindow::begin_drag()
{
    QWindow* handle = windowHandle();
    if (handle && handle->startSystemMove())
        return;
    // The grab keeps moves and the release coming when the pointer leaves the window. With the
    // window at (100,50), a press at (130,70) stores (30,20); a pointer at (200,90) then moves the
    // window to (170,70).
    manual_drag_ = true;
    drag_offset_ = QCursor::pos() - frameGeometry().topLeft();
    grabMouse();
}

void SkinnedWindow::place_at(int left, int top)
{
    move(left, top);
}

void SkinnedWindow::centre_on_screen()
{
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s)
        return;
    const QRect area = s->availableGeometry();
    move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
}

void SkinnedWindow::paintEvent(QPaintEvent*)
{
    if (face_.isNull())
        return;
    QPainter painter(this);
    painter.drawPixmap(0, 0, face_);
}

void SkinnedWindow::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (draggable_)
        begin_drag();
}

void SkinnedWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (manual_drag_)
        move(event->globalPosition().toPoint() - drag_offset_);
}

void SkinnedWindow::mouseReleaseEvent(QMouseEvent*)
{
    if (manual_drag_) {
        manual_drag_ = false;
        releaseMouse();
    }
}

void SkinnedWindow::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    emit moved();
}

void SkinnedWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Spontaneous events come from the window system; state changes made by the program's own
    // calls are not taken for a restore.
    if (event->type() != QEvent::WindowStateChange || !event->spontaneous())
        return;
    const auto* change = static_cast<QWindowStateChangeEvent*>(event);
    if ((change->oldState() & Qt::WindowMinimized) && !(windowState() & Qt::WindowMinimized))
        renew_after_restore_ = true;
}

void SkinnedWindow::setVisible(bool visible)
{
    // A new type (set_task_bar_entry) keeps the old native window but marks the
    // widget as not created; either way the old one is dropped here.
    if (visible && renew_after_restore_ && !isVisible() && windowHandle()) {
        renew_after_restore_ = false;
        destroy();
    }
    QWidget::setVisible(visible);
}

bool SkinnedWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
        begin_drag();
        // The press is consumed here, so the drag area itself does not get it.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void SkinnedWindow::set_task_bar_entry(bool on)
{
    if (on == has_task_bar_entry())
        return;
    // Read before setWindowFlags, which hides the window.
    const bool shown = isVisible();
    const bool minimised = isMinimized();
    const QPoint at = pos();
    // A new window type hides the window; it comes back as it was.
    setWindowFlags((windowFlags() & ~Qt::WindowType_Mask) | (on ? Qt::Window : Qt::Tool));
    move(at);
    if (!shown)
        return;
    if (minimised)
        showMinimized();
    else
        show();
}

void SkinnedWindow::show_normally()
{
    // Taking "minimised" off a hidden X window maps it before the window manager is
    // told that it now starts normal, and the window manager may keep it iconic. A
    // window hidden while minimised is shown in a new native window instead, which
    // starts as it should.
    if (!isVisible() && windowHandle() && (windowState() & Qt::WindowMinimized)) {
        // Dropping the native window first means the state is corrected in Qt's record alone, and
        // show() creates the new window from it.
        destroy();
        overrideWindowState(windowState() & ~Qt::WindowMinimized);
        renew_after_restore_ = false;
    }
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
}

void SkinnedWindow::show_for(const Value& value)
{
    if (value.is_integer_zero()) {
        hide();
        return;
    }
    show();
    raise();
    activateWindow();
}
