#include "catalogue/station_list_window.h"

#include "app/shared_values.h"
#include "ui/skin.h"

#include <QPainter>

namespace {

// Header, background and button panel stacked into one face.
QPixmap compose_face(int height)
{
    QPixmap face(StationListWindow::k_width, height);
    face.fill(skin::colour);
    QPainter painter(&face);
    const QPixmap header = skin::bitmap(54);
    const QPixmap buttons = skin::bitmap(59);
    painter.drawPixmap(0, header.height(), skin::bitmap(58));
    painter.drawPixmap(0, 0, header);
    painter.drawPixmap(0, height - buttons.height(), buttons);
    return face;
}

} // namespace

StationListWindow::StationListWindow(QWidget* parent) : SkinnedWindow(parent)
{
    setWindowTitle(QStringLiteral("Ondari 3 - Список станций"));
    set_face(compose_face(k_height));
    centre_on_screen();
    set_opacity(250);
    shared().header_spi = this;
}
