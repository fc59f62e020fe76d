/*
 * Reads the session's variables, checks for an X server and derives from both the platform list to
 * pass to Qt. That part needs no application object, so main can run it before creating one. The
 * translator comes afterwards, since the application becomes its parent.
 */
#include "app/desktop_start.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

SessionEnvironment current_session_environment()
{
    const QByteArray display = qgetenv("DISPLAY");
    return {qgetenv("QT_QPA_PLATFORM"), qgetenv("XDG_SESSION_TYPE"), qgetenv("WAYLAND_DISPLAY"), display,
            x_server_found(display)};
}

bool x_server_found(const QByteArray& display, const QString& socket_folder)
{
    if (display.isEmpty())
        return false;
    // "host:N" reaches a server over the network: only a connection can tell.
    QByteArray local;
    if (display.startsWith(':'))
        local = display.mid(1);
    else if (display.startsWith("unix:"))
        local = display.mid(5);
    else
        return true;
    // Drops the screen suffix: ":0.1" gives "0", so the socket looked for is X0.
    const QByteArray number = local.left(local.indexOf('.') < 0 ? local.size() : local.indexOf('.'));
    bool ok = false;
    // Only the success flag counts; an empty or non-numeric display number makes the result false.
    number.toUInt(&ok);
    return ok && QFileInfo::exists(socket_folder + QStringLiteral("/X") + QString::fromLatin1(number));
}

QByteArray preferred_platform(const SessionEnvironment& session, const QStringList& arguments)
{
    if (!session.qpa_platform.isEmpty())
        return {};
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == u"-platform" || arguments[i] == u"--platform")
            return {};
    }
    const bool wayland = session.session_type == "wayland" || !session.wayland_display.isEmpty();
    if (!wayland || session.display.isEmpty() || !session.x_server_found)
        return {};
    // Qt tries the names in order, so Wayland is used only if xcb fails to load.
    return QByteArrayLiteral("xcb;wayland");
}

bool install_qt_translations(QCoreApplication& app)
{
    auto* translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // Without this, the unused translator would stay until the application ends.
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}
