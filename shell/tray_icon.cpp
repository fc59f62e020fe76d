/*
 * Polls the desktop for a notification area and keeps the tray icons in step with the answer. One
 * TrayPresence stores the last answer and signals only when it differs; TrayIcon objects listen to
 * that signal. An icon keeps the wish to be shown (wanted_) apart from its actual visibility, so
 * it can be added before a tray exists. Balloons go through the icon while it is visible and
 * through the DesktopNotifier otherwise.
 */
#include "shell/tray_icon.h"

#include "shell/desktop_notifier.h"

#include <QCoreApplication>
#include <QIcon>
#include <QPointer>
#include <QSystemTrayIcon>

#include <utility>

TrayPresence& TrayPresence::instance()
{
    // The QPointer turns null when the application deletes its child, so a later call makes a new
    // watcher rather than using a dangling pointer.
    static QPointer<TrayPresence> presence;
    if (!presence)
        presence = new TrayPresence(QCoreApplication::instance());
    return *presence;
}

TrayPresence::TrayPresence(QObject* parent) : QObject(parent)
{
    available_ = ask();
    timer_.setInterval(k_recheck_ms);
    connect(&timer_, &QTimer::timeout, this, &TrayPresence::recheck);
    timer_.start();
}

bool TrayPresence::ask() const
{
    return probe_ ? probe_() : QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayPresence::set_probe(std::function<bool()> probe)
{
    probe_ = std::move(probe);
    recheck();
}

void TrayPresence::recheck()
{
    const bool now = ask();
    if (now == available_)
        return;
    // Stored before the signal, so slots that call available() already see the new answer.
    available_ = now;
    emit changed(now);
}

TrayIcon::TrayIcon(const QIcon& icon, const QString& tip, QObject* parent)
    : QObject(parent), icon_(new QSystemTrayIcon(icon, this)), notifier_(new DesktopNotifier(this))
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
    connect(&TrayPresence::instance(), &TrayPresence::changed, this, &TrayIcon::follow_presence);
}

TrayIcon::~TrayIcon() = default;

QString TrayIcon::cut_tip(const QString& tip)
{
    return tip.left(k_max_tip_length);
}

void TrayIcon::add_to_tray()
{
    wanted_ = true;
    // Shown only into a tray that exists: without one the icon would go nowhere
    // (and on Wayland Qt's fallback for it complains).
    if (tray_available() && !icon_->isVisible())
        icon_->show();
}

void TrayIcon::remove_from_tray()
{
    wanted_ = false;
    icon_->hide();
}

bool TrayIcon::tray_available() const
{
    return TrayPresence::instance().available();
}

void TrayIcon::follow_presence(bool available)
{
    // An icon that was never added, or was removed, stays hidden when a tray appears; the signal
    // below goes out either way.
    if (available && wanted_)
        icon_->show();
    else if (!available)
        icon_->hide();
    emit tray_availability_changed(available);
}

void TrayIcon::show_balloon(const QString& text, const QString& title)
{
    if (icon_->isVisible() && tray_available()) {
        icon_->showMessage(title, text, QSystemTrayIcon::Information, 1000);
        return;
    }
    notifier_->notify(title.isEmpty() ? QString::fromUtf8(k_message_title) : title, text);
}

QString TrayIcon::tip() const
{
    return icon_->toolTip();
}

int tray_volume_for_item(int item, int current)
{
    switch (item) {
    // Steps stop at the ends: 85 gives 95 but 93 gives 100, and for item 5 a level of 15 gives 5
    // but 7 gives 0.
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
