/*
 * Sends notifications over D-Bus as a chain of asynchronous calls, with at most one outstanding. A
 * new message starts the chain when it is idle; the service's capabilities are asked for first if
 * unknown, and each reply leads back to send_next until nothing waits. The id from the last
 * successful reply goes into the next Notify call, which makes the service replace that message.
 */
#include "shell/desktop_notifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

#include <utility>

DesktopNotifier::DesktopNotifier(QObject* parent) : DesktopNotifier(QDBusConnection::sessionBus(), parent) {}

DesktopNotifier::DesktopNotifier(const QDBusConnection& bus, QObject* parent) : QObject(parent), bus_(bus) {}

void DesktopNotifier::notify(const QString& summary, const QString& body)
{
    QString text = body;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    waiting_ = Message{summary, text};
    if (!calling_)
        send_next();
}

void DesktopNotifier::send_next()
{
    if (!waiting_)
        return;
    if (!bus_.isConnected()) {
        waiting_.reset();
        return;
    }
    if (!markup_) {
        // The message stays in waiting_ meanwhile; call_finished returns here once markup_ is
        // known.
        ask_capabilities();
        return;
    }
    // Emptied before the call goes out, so whatever is in waiting_ when the reply comes is a newer
    // message.
    const Message message = *std::exchange(waiting_, std::nullopt);
    send(message);
}

void DesktopNotifier::ask_capabilities()
{
    const QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(k_service), QString::fromLatin1(k_path),
                                                             QString::fromLatin1(k_interface),
                                                             QStringLiteral("GetCapabilities"));
    calling_ = true;
    // The watcher is a child of this notifier, so destroying the notifier mid-call also ends the
    // callback.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, k_call_timeout_ms), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        const QDBusPendingReply<QStringList> reply = *finished;
        // A message that arrived during the call is dropped too. Were it kept, call_finished would
        // ask again at once, over and over while the service fails.
        if (reply.isError()) {
            // No service (or none that answers): the message is dropped, and the
            // next one asks again, as a service may have started since.
            waiting_.reset();
        } else {
            markup_ = reply.value().contains(QStringLiteral("body-markup"));
        }
        call_finished();
    });
}

void DesktopNotifier::send(const Message& message)
{
    // Station names and titles come from the stream: a service that reads markup
    // must see them as text.
    const QString body = *markup_ ? message.body.toHtmlEscaped() : message.body;
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("ondari"));
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(k_service), QString::fromLatin1(k_path),
                                                       QString::fromLatin1(k_interface), QStringLiteral("Notify"));
    // -1: the desktop decides how long a message stays.
    call.setArguments({QStringLiteral("Ondari"), id_, QStringLiteral("ondari"), message.summary, body, QStringList(),
                       hints, -1});
    calling_ = true;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, k_call_timeout_ms), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        const QDBusPendingReply<quint32> reply = *finished;
        // A failed message is not sent again. Forgetting markup_ makes the next one ask for
        // capabilities first, while id_ keeps its last value.
        if (!reply.isError())
            id_ = reply.value();
        else
            markup_.reset();
        call_finished();
    });
}

void DesktopNotifier::call_finished()
{
    // Must come before send_next, which sets it again if it starts another call.
    calling_ = false;
    send_next();
}
