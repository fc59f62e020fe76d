#include "platform/codepage.h"
#include "test_support.h"
#include "catalogue/prompter.h"
#include "ui/desktop_opener.h"
#include "ui/hint_style.h"

#include <QApplication>
#include <gtest/gtest.h>

QByteArray cp1251(const char* utf8)
{
    return encode_cp1251(QString::fromUtf8(utf8));
}

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The windows' tests open the real output: never make a sound on a desk.
    if (!qEnvironmentVariableIsSet("SDL_AUDIODRIVER"))
        qputenv("SDL_AUDIODRIVER", "dummy");
    // A main window started here would show up as a player on the desk's session
    // bus; the desktop tests run on a private bus of their own.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/ondari-tests-have-no-bus");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    HintStyle::install();
    // Message boxes would wait for a user that offscreen tests do not have.
    QuietPrompter prompter;
    Prompter::set_current(&prompter);
    // Nor may a test open a folder or a browser.
    desktop_opener::set([](const QUrl&) { return true; });
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
