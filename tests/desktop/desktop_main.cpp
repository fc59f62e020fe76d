#include "support/ui_test_run.h"

#include <cstdlib>
#include <unistd.h>
#include <vector>

// The desktop's tests talk over a session bus of their own: every run, the listing
// of the tests included, starts again under dbus-run-session, so a player made
// here never shows up on the desk of whoever runs them.
int main(int argc, char** argv)
{
    if (qgetenv("ONDARI_TEST_PRIVATE_BUS") != "1") {
        ::setenv("ONDARI_TEST_PRIVATE_BUS", "1", 1);
        std::vector<char*> args;
        args.push_back(const_cast<char*>("dbus-run-session"));
        args.push_back(const_cast<char*>("--"));
        for (int i = 0; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        ::execvp("dbus-run-session", args.data());
        // No dbus-run-session: no bus at all rather than the user's.
        ::unsetenv("ONDARI_TEST_PRIVATE_BUS");
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        ::unsetenv("XDG_RUNTIME_DIR");
    }
    return run_ui_tests(argc, argv);
}
