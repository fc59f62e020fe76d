#pragma once

#include "catalogue/prompter.h"
#include "shell/tray_icon.h"
#include "ui/desktop_opener.h"
#include "ui/hint_style.h"

#include <QApplication>
#include <gtest/gtest.h>

// The desktop's notification area as a test wants it. The tests run with one (the
// offscreen platform has none) unless they take it away.
class TrayForTest {
public:
    explicit TrayForTest(bool available) { set(available); }
    ~TrayForTest() { set(true); }
    // The notification area appears or goes away, as a panel that starts or ends.
    void set(bool available) { TrayPresence::instance().set_probe([available] { return available; }); }
};

// Runs the tests of a widgets executable: offscreen, no sound on a desk, no
// message box waiting for a user, nothing opened in a file manager or browser.
inline int run_ui_tests(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qEnvironmentVariableIsSet("SDL_AUDIODRIVER"))
        qputenv("SDL_AUDIODRIVER", "dummy");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    HintStyle::install();
    QuietPrompter prompter;
    Prompter::set_current(&prompter);
    desktop_opener::set([](const QUrl&) { return true; });
    TrayPresence::instance().set_probe([] { return true; });
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
