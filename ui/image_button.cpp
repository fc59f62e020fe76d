#include "ui/image_button.h"

#include "ui/skin.h"

#include <QMouseEvent>
#include <QPainter>

ImageButton::ImageButton(QWidget* parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
}

void ImageButton::set_pictures(const QPixmap& normal, const QPixmap& over, const QPixmap& pressed,
                               const QPixmap& disabled)
{
    normal_ = normal;
    over_ = over;
    pressed_ = pressed;
    disabled_ = disabled;
    // A null normal picture leaves the button at the size it had.
    if (!normal_.isNull())
        setFixedSize(normal_.size());
    update();
}

void ImageButton::set_bitmaps(int normal, int over, int pressed, int disabled)
{
    // Number 0 means no disabled picture: set_bitmaps(5, 6, 7) leaves that one null.
    set_pictures(skin::bitmap(normal), skin::bitmap(over), skin::bitmap(pressed),
                 disabled ? skin::bitmap(disabled) : QPixmap());
}

const QPixmap& ImageButton::current_picture() const
{
    // Disabled wins over pressed, and pressed over hovered; a state whose picture is null falls
    // through, in the end to the normal one.
    if (!isEnabled())
        return disabled_.isNull() ? normal_ : disabled_;
    if (isDown() && !pressed_.isNull())
        return pressed_;
    if (hovered_ && !over_.isNull())
        return over_;
    return normal_;
}

QSize ImageButton::sizeHint() const
{
    return normal_.isNull() ? QSize(16, 16) : normal_.size();
}

void ImageButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, current_picture());
}

void ImageButton::mousePressEvent(QMouseEvent* event)
{
    QAbstractButton::mousePressEvent(event);
    // Only the left button presses a button, but no press on it is one on the
    // window's background: a right press that opens the button's menu must not
    // start moving the window too (the move would take the next click).
    event->accept();
}

void ImageButton::enterEvent(QEnterEvent* event)
{
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ImageButton::leaveEvent(QEvent* event)
{
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}
