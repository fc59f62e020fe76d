#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <optional>

// A message on the desktop through its notification service
// (org.freedesktop.Notifications), for what a tray balloon would say where there is
// no tray. One notifier keeps one message on screen: each new one takes the place
// of the one before instead of piling up. Without a session bus or a notification
// service nothing shows and nothing is reported. UI thread only; no call waits.
class DesktopNotifier : public QObject {
    Q_OBJECT
public:
    static constexpr const char* k_service = "org.freedesktop.Notifications";
    static constexpr const char* k_path = "/org/freedesktop/Notifications";
    static constexpr const char* k_interface = "org.freedesktop.Notifications";
    static constexpr int k_call_timeout_ms = 5000;

    explicit DesktopNotifier(QObject* parent = nullptr);
    // The same on a bus the caller opened (tests use a connection of their own).
    DesktopNotifier(const QDBusConnection& bus, QObject* parent = nullptr);

    // Shows `body` under `summary` in place of this notifier's previous message.
    // CR LF line breaks become plain ones.
    void notify(const QString& summary, const QString& body);

    // The service's number for the message on screen: 0 before the first answer.
    quint32 message_id() const { return id_; }

private:
    struct Message {
        QString summary;
        QString body;
    };

    void send_next();
    void ask_capabilities();
    void send(const Message& message);
    void call_finished();

    QDBusConnection bus_;
    // Only the newest message waits: while a call is out, later ones replace it, so
    // a burst shows its last message once.
    std::optional<Message> waiting_;
    bool calling_ = false;
    // Whether the service reads the body as markup (then remote text is escaped);
    // unknown until it has answered once.
    std::optional<bool> markup_;
    quint32 id_ = 0;
};
