/*
 * Checks how the platform preference follows from the session and the command line, and how an X
 * server is looked up from a display name. Both tests walk a table of plain values. The lookup is
 * also handed a temporary folder to search, so the results do not depend on the desktop the tests
 * run on.
 */
#include "app/desktop_start.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// A Wayland session with Xwayland runs the program on X11, where windows keep
// their places; the user's own choice always wins.
TEST(DesktopStart, WindowSystemFollowsTheSessionUnlessTheUserChose)
{
    const QStringList plain = {QStringLiteral("ondari")};
    // An empty platform means that no preference is given. The session's fields are, in order, the
    // user's variable, the session type, the Wayland display, the X display and whether an X
    // server was found.
    const struct {
        const char* name;
        SessionEnvironment session;
        QStringList arguments;
        QByteArray platform;
    } cases[] = {
        {"wayland with xwayland", {"", "wayland", "wayland-0", ":0", true}, plain, "xcb;wayland"},
        {"wayland socket without a session type", {"", "", "wayland-1", ":1", true}, plain, "xcb;wayland"},
        {"session type alone", {"", "wayland", "", ":0", true}, plain, "xcb;wayland"},
        {"wayland only", {"", "wayland", "wayland-0", "", false}, plain, ""},
        {"a display whose server is gone", {"", "wayland", "wayland-0", ":7", false}, plain, ""},
        {"x11 session", {"", "x11", "", ":0", true}, plain, ""},
        {"no desktop at all", {"", "", "", "", false}, plain, ""},
        {"user's variable", {"wayland", "wayland", "wayland-0", ":0", true}, plain, ""},
        {"user's option", {"", "wayland", "wayland-0", ":0", true}, {"ondari", "-platform", "wayland"}, ""},
        {"user's option, two dashes", {"", "wayland", "wayland-0", ":0", true}, {"ondari", "--platform", "wayland"}, ""},
        {"the program's name is no option", {"", "wayland", "wayland-0", ":0", true}, {"-platform"}, "xcb;wayland"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(preferred_platform(c.session, c.arguments), c.platform) << c.name;
}

TEST(DesktopStart, AnXServerIsFoundByItsSocketOrTakenOnTrustWhenRemote)
{
    QTemporaryDir sockets;
    // An empty ordinary file is enough here, so the lookup goes by name: ":3", ":3.0" and "unix:3"
    // lead to X3, while "otherhost:0" is accepted although there is no X0.
    QFile(sockets.filePath(QStringLiteral("X3"))).open(QIODevice::WriteOnly);
    const struct {
        QByteArray display;
        bool found;
    } cases[] = {
        {":3", true}, {":3.0", true}, {"unix:3", true}, {":4", false}, {"", false},
        {":x", false}, {"otherhost:0", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(x_server_found(c.display, sockets.path()), c.found) << c.display.constData();
}
