#pragma once

#include "catalogue/prompter.h"
#include "ui/desktop_opener.h"
#include "ui/hint_style.h"

#include <QApplication>
#include <gtest/gtest.h>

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
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
