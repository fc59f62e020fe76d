#include "support/ui_test_run.h"
#include "x11/x11_desk.h"

#include <cstring>

// The windows' tests on a real X server with a window manager, each run on a desk
// of its own (the listing of the tests needs none). Without Xvfb or openbox the
// tests skip.
int main(int argc, char** argv)
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/ondari-tests-have-no-bus");
    if (!qEnvironmentVariableIsSet("ONDARI_DIRECTORY_URL"))
        qputenv("ONDARI_DIRECTORY_URL", "");
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        listing = listing || std::strncmp(argv[i], "--gtest_list_tests", 18) == 0;
    std::unique_ptr<X11Desk> desk;
    if (!listing)
        desk = X11Desk::start();
    if (desk)
        qputenv("QT_QPA_PLATFORM", "xcb");
    const int result = run_ui_tests(argc, argv);
    desk.reset();
    return result;
}
