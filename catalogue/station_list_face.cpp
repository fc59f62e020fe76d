#include "catalogue/station_list_face.h"

#include "catalogue/station_list_window.h"
#include "ui/image_button.h"
#include "ui/skin.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

StationListGrip::StationListGrip(StationListWindow* window, std::function<void(int)> follow)
    : QWidget(window), window_(window), follow_(std::move(follow))
{
    setCursor(Qt::SizeVerCursor);
}

void StationListGrip::paintEvent(QPaintEvent*)
{
    // No picture of its own: it shows the face under it, which holds the
    // table's frame when the table reaches down to here.
    QPainter painter(this);
    painter.drawPixmap(0, 0, window_->face(), x(), y(), width(), height());
}

void StationListGrip::mousePressEvent(QMouseEvent* event)
{
    held_ = true;
    event->accept();
}

void StationListGrip::mouseMoveEvent(QMouseEvent* event)
{
    if (held_)
        follow_(qRound(event->globalPosition().y()));
}

void StationListGrip::mouseReleaseEvent(QMouseEvent* event)
{
    if (held_ && event->buttons() == Qt::NoButton)
        held_ = false;
}

namespace station_list_face {

namespace {

// Rows of the background picture: its top edge with the frame's top line, a row of
// the frame's sides, and the frame's bottom line with the space below it.
constexpr int k_background_top_rows = 10;
constexpr int k_frame_bottom_row = 360;

} // namespace

QPixmap compose(int height, int frame_bottom)
{
    QPixmap face(StationListWindow::k_width, height);
    face.fill(skin::k_colour);
    QPainter painter(&face);
    painter.drawPixmap(0, 0, skin::bitmap(54));
    const QPixmap background = skin::bitmap(58);
    const int width = background.width();
    const int area_bottom = height - k_panel_height;
    painter.setClipRect(0, k_header_height, width, std::max(0, area_bottom - k_header_height));
    painter.drawPixmap(0, k_header_height, background, 0, 0, width, k_background_top_rows);
    const int sides_top = k_header_height + k_background_top_rows;
    if (frame_bottom > sides_top) {
        painter.drawPixmap(QRect(0, sides_top, width, frame_bottom - sides_top), background,
                           QRect(0, k_background_top_rows, width, 1));
    }
    const int tail = background.height() - k_frame_bottom_row;
    painter.drawPixmap(0, frame_bottom, background, 0, k_frame_bottom_row, width, tail);
    // A window taller than the picture continues its last row down to the panel.
    if (frame_bottom + tail < area_bottom) {
        painter.drawPixmap(QRect(0, frame_bottom + tail, width, area_bottom - frame_bottom - tail), background,
                           QRect(0, background.height() - 1, width, 1));
    }
    painter.setClipping(false);
    painter.drawPixmap(0, area_bottom, skin::bitmap(59));
    return face;
}

QLabel* picture_label(QWidget* parent, int bitmap)
{
    auto* label = new QLabel(parent);
    const QPixmap picture = skin::bitmap(bitmap);
    label->setPixmap(picture);
    label->setFixedSize(picture.size());
    return label;
}

ImageButton* image_button(QWidget* parent, int x, int y, int first_bitmap, const char* hint)
{
    auto* button = new ImageButton(parent);
    button->set_bitmaps(first_bitmap, first_bitmap + 1, first_bitmap + 2);
    button->move(x, y);
    button->setToolTip(QString::fromUtf8(hint));
    return button;
}

} // namespace station_list_face
