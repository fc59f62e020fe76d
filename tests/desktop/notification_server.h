/*
 * Runs a notification service inside the test process: the constructor opens a bus connection,
 * exports the slots and then claims the service name, and each Notify call lands in shown for the
 * test to read. Calls come in through the event loop, so a test has to let it run before it looks
 * there.
 */
#pragma once

#include "shell/desktop_notifier.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <vector>

// A desktop's notification service on the test's bus, on a connection of its
// own: it keeps every message it is asked to show and numbers them as a real
// service does (a replaced message keeps its number).
class NotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Shown {
        QString app;
        quint32 replaces = 0;
        QString icon;
        QString summary;
        QString body;
        QVariantMap hints;
        quint32 id = 0;
    };

    explicit NotificationServer(QStringList capabilities = {QStringLiteral("body")})
        : capabilities_(std::move(capabilities))
        , name_(QStringLiteral("notification-server-%1").arg(++count()))
        , bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, name_))
    {
        // The object goes up before the name, so whoever sees the name finds the slots in place.
        bus_.registerObject(QString::fromLatin1(DesktopNotifier::k_path), this, QDBusConnection::ExportAllSlots);
        registered_ = bus_.registerService(QString::fromLatin1(DesktopNotifier::k_service));
    }
    ~NotificationServer() override
    {
        bus_.unregisterService(QString::fromLatin1(DesktopNotifier::k_service));
        QDBusConnection::disconnectFromBus(name_);
    }
    bool registered() const { return registered_; }

    std::vector<Shown> shown;

public slots:
    QStringList GetCapabilities() { return capabilities_; }
    quint32 Notify(const QString& app_name, quint32 replaces_id, const QString& app_icon, const QString& summary,
                   const QString& body, const QStringList&, const QVariantMap& hints, qint32)
    {
        // With next_id_ at 40 the first new message gets 41; a call that replaces 41 gets 41 back
        // and uses up no number. It is still appended, so shown holds the history, not the current
        // screen.
        const quint32 id = replaces_id != 0 ? replaces_id : ++next_id_;
        shown.push_back({app_name, replaces_id, app_icon, summary, body, hints, id});
        return id;
    }
    void CloseNotification(quint32) {}

private:
    // Shared by all servers in the process: Qt looks connections up by name, and a repeated name
    // would hand back an existing connection.
    static int& count()
    {
        static int n = 0;
        return n;
    }
    QStringList capabilities_;
    QString name_;
    QDBusConnection bus_;
    bool registered_ = false;
    quint32 next_id_ = 40;
};
