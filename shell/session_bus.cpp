#include "shell/session_bus.h"

#include <QFileInfo>
#include <QString>
#include <QtGlobal>

namespace {

// libdbus knows no such transport: a connection to it fails at once, quietly.
constexpr char k_no_bus[] = "disabled:";

} // namespace

bool session_bus_in_reach()
{
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address.isEmpty())
        return address != k_no_bus;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

void keep_bus_from_autolaunching()
{
    if (!session_bus_in_reach() && qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        qputenv("DBUS_SESSION_BUS_ADDRESS", k_no_bus);
}
