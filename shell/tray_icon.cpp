#include "shell/tray_icon.h"

#include <QIcon>
#include <QSystemTrayIcon>

TrayIcon::TrayIcon(const QIcon& icon, const QString& tip, QObject* parent)
    : QObject(parent), icon_(new QSystemTrayIcon(icon, this))
{
    icon_->setToolTip(cut_tip(tip));
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        switch (reason) {
        case QSystemTrayIcon::Trigger: emit clicked(0); break;
        case QSystemTrayIcon::Context: emit clicked(1); break;
        case QSystemTrayIcon::DoubleClick: emit double_clicked(0); break;
        default: break;
        }
    });
}

TrayIcon::~TrayIcon() = default;

QString TrayIcon::cut_tip(const QString& tip)
{
    return tip.left(k_max_tip_length);
}

void TrayIcon::add_to_tray()
{
    if (!icon_->isVisible())
        icon_->show();
}

void TrayIcon::remove_from_tray()
{
    icon_->hide();
}

void TrayIcon::show_balloon(const QString& text, const QString& title)
{
    icon_->showMessage(title, text, QSystemTrayIcon::Information, 1000);
}

bool TrayIcon::is_in_tray() const
{
    return icon_->isVisible();
}

QString TrayIcon::tip() const
{
    return icon_->toolTip();
}

int tray_volume_for_item(int item, int current)
{
    switch (item) {
    case 4: return current >= 90 ? 100 : current + 10;
    case 5: return current <= 10 ? 0 : current - 10;
    case 7: return 0;
    case 8: return 10;
    case 9: return 25;
    case 10: return 50;
    case 11: return 75;
    case 12: return 100;
    default: return -1;
    }
}
