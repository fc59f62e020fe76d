#pragma once

#include <QByteArray>
#include <QStringList>

class QCoreApplication;

// What the program settles with the desktop around the making of its application
// object: the window system it asks Qt for, and Qt's own texts in Russian.

// The session's variables that decide the window system.
struct SessionEnvironment {
    QByteArray qpa_platform;    // QT_QPA_PLATFORM: the user's own choice
    QByteArray session_type;    // XDG_SESSION_TYPE
    QByteArray wayland_display; // WAYLAND_DISPLAY
    QByteArray display;         // DISPLAY: an X server, Xwayland on a Wayland desktop
    // A DISPLAY left over from elsewhere names a server that is not there: Qt would
    // complain on the terminal before it turns to Wayland.
    bool x_server_found = false;
};
SessionEnvironment current_session_environment();
// Whether the X server of a DISPLAY value can be there: a local display's socket
// (Xwayland starts on the first connection to it), or any remote one.
bool x_server_found(const QByteArray& display, const QString& socket_folder = QStringLiteral("/tmp/.X11-unix"));

// The window system to ask Qt for with -platform, or empty for Qt's own choice.
// Only X11 lets a window be placed where it was, and the list stick under the
// control window: on a Wayland session that has an X server beside it
// (Xwayland), that is X11, with Wayland itself behind it should X not answer.
// The user's QT_QPA_PLATFORM or -platform always wins. `arguments` is the whole
// command line, the program's name first.
QByteArray preferred_platform(const SessionEnvironment& session, const QStringList& arguments);

// Qt's own Russian texts (the standard buttons "Да", "Нет", "Отмена", the file
// dialogs), from the translations Qt installs. False when they are not installed:
// the program then shows Qt's English ones.
bool install_qt_translations(QCoreApplication& app);
