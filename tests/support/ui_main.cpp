#include "platform/codepage.h"
#include "test_support.h"
#include "support/ui_test_run.h"

QByteArray cp1251(const char* utf8)
{
    return encode_cp1251(QString::fromUtf8(utf8));
}

int main(int argc, char** argv)
{
    // A main window started here would show up as a player on the desk's session
    // bus; the desktop tests run on a private bus of their own.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/ondari-tests-have-no-bus");
    // Nothing a test starts may reach the public station directory.
    if (!qEnvironmentVariableIsSet("ONDARI_DIRECTORY_URL"))
        qputenv("ONDARI_DIRECTORY_URL", "");
    return run_ui_tests(argc, argv);
}
