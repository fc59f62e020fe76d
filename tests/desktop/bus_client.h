/*
 * Lets a test act as a desktop program that controls a player over the session bus, and ends the
 * test early if there is no private bus. Creating a BusClient opens a connection and subscribes to
 * the player's signals. Method calls and property requests then go through call(), which keeps
 * events running until the answer comes. Signals are recorded in changes and seeks only while
 * events run, so a test has to wait before it looks at them.
 */
#pragma once

#include "test_support.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QObject>
#include <QThread>
#include <QVariantMap>
#include <gtest/gtest.h>

#include <vector>


// Whether the run has the private bus desktop_main.cpp gives it.
inline bool has_private_bus()
{
    // The flag says that main() started the run again, the address that a bus came of it. main()
    // clears both when dbus-run-session cannot be started.
    return qgetenv("ONDARI_TEST_PRIVATE_BUS") == "1" && !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
}

// Where the build found dbus-run-session, a missing bus is a failure, not a skip.
#ifdef ONDARI_TEST_REQUIRE_BUS
#define REQUIRE_PRIVATE_BUS() ASSERT_TRUE(has_private_bus()) << "dbus-run-session did not give the tests a bus"
#else
// Both forms return from the function they stand in, so use the macro in the test body itself;
// inside a helper it would leave only the helper.
#define REQUIRE_PRIVATE_BUS()                                                                                         \
    if (!has_private_bus())                                                                                           \
    GTEST_SKIP() << "no dbus-run-session"
#endif

// Qt hands over a map nested in a variant still packed as a QDBusArgument, for which toMap() would
// give an empty map.
inline QVariantMap to_map(const QVariant& value)
{
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
    return value.toMap();
}

// A desktop's side of the bus: a connection of its own, so that every request goes
// through the bus daemon as a sound menu's would. Calls are asynchronous and the
// events run while they wait, so a player in this same process can answer.
class BusClient : public QObject {
    Q_OBJECT
public:
    static constexpr const char* path = "/org/mpris/MediaPlayer2";
    static constexpr const char* player_interface = "org.mpris.MediaPlayer2.Player";

    // The counter makes each connection name unique. Connecting again under a name in use would
    // return the existing connection, and two clients would share it.
    explicit BusClient(QString service = QStringLiteral("org.mpris.MediaPlayer2.ondari"))
        : service_(std::move(service))
        , connection_name_(QStringLiteral("desktop-test-client-%1").arg(++count()))
        , bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connection_name_))
    {
        // The slots are found by their text at run time: renaming one without changing its SLOT()
        // still compiles, but its signals no longer arrive.
        bus_.connect(service_, QString::fromLatin1(path), QStringLiteral("org.freedesktop.DBus.Properties"),
                     QStringLiteral("PropertiesChanged"), this, SLOT(on_properties_changed(QDBusMessage)));
        bus_.connect(service_, QString::fromLatin1(path), QString::fromLatin1(player_interface),
                     QStringLiteral("Seeked"), this, SLOT(on_seeked(qlonglong)));
    }
    ~BusClient() override { QDBusConnection::disconnectFromBus(connection_name_); }

    bool connected() const { return bus_.isConnected(); }
    // The bus daemon answers this, not the player, so blocking is harmless even with the player in
    // this process.
    bool has_name(const QString& name) const { return bus_.interface()->isServiceRegistered(name); }
    QStringList player_names() const
    {
        QStringList names = bus_.interface()->registeredServiceNames().value();
        return names.filter(QStringLiteral("org.mpris.MediaPlayer2."));
    }

    QDBusMessage call(const QString& interface, const QString& method, const QVariantList& args = {}) const
    {
        QDBusMessage message = QDBusMessage::createMethodCall(service_, QString::fromLatin1(path), interface, method);
        message.setArguments(args);
        // The wait is longer than the call's own limit of 5000, so a silent player ends in an
        // error reply, not in an unfinished call.
        QDBusPendingCall pending = bus_.asyncCall(message, 5000);
        wait_until([&] { return pending.isFinished(); }, 6000);
        return pending.reply();
    }
    QDBusMessage player_call(const char* method) const
    {
        return call(QString::fromLatin1(player_interface), QString::fromLatin1(method));
    }
    QVariant property(const QString& interface, const QString& name) const
    {
        const QDBusMessage reply =
            call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"), {interface, name});
        // A failed request gives an invalid QVariant, which reads as empty text, so a test can
        // poll before the player is ready.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        return reply.arguments().first().value<QDBusVariant>().variant();
    }
    QVariant player_property(const char* name) const
    {
        return property(QString::fromLatin1(player_interface), QString::fromLatin1(name));
    }
    bool set_player_property(const char* name, const QVariant& value) const
    {
        // Set expects its value as a D-Bus variant; without the QDBusVariant wrapper it would be
        // sent under its plain type. True means the player accepted the call, not that the
        // property has changed.
        const QDBusMessage reply = call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
                                        {QString::fromLatin1(player_interface), QString::fromLatin1(name),
                                         QVariant::fromValue(QDBusVariant(value))});
        return reply.type() == QDBusMessage::ReplyMessage;
    }
    QVariantMap metadata() const { return to_map(player_property("Metadata")); }

    // Every PropertiesChanged of the player's interface, in order.
    std::vector<QVariantMap> changes;
    // The positions every Seeked signal carried, in order.
    std::vector<qlonglong> seeks;

private slots:
    void on_seeked(qlonglong position) { seeks.push_back(position); }
    void on_properties_changed(const QDBusMessage& message)
    {
        const QVariantList args = message.arguments();
        // The signal carries the interface name first and the changed values second. Other
        // interfaces on the same path report here too and are left out.
        if (args.size() >= 2 && args.at(0).toString() == QLatin1String(player_interface))
            changes.push_back(to_map(args.at(1)));
    }

private:
    static int& count()
    {
        static int n = 0;
        return n;
    }
    // Keep this order: members are initialised as declared, and bus_ is opened under
    // connection_name_.
    QString service_;
    QString connection_name_;
    QDBusConnection bus_;
};
