/*
 * Draws a borrowed image at its top left corner; the image must outlive its use here.
 */
#include "ui/picture_box.h"

#include <QPainter>

PictureBox::PictureBox(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PictureBox::set_image(const QImage* image)
{
    image_ = image;
    update();
}

void PictureBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (image_)
        painter.drawImage(0, 0, *image_);
}
