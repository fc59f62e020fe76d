/*
 * Supplies cp1251 and runs the widget tests inside one QApplication, on the offscreen platform
 * unless the environment already names another, with the hint style installed first.
 */
#include "platform/codepage.h"
#include "test_support.h"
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
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    HintStyle::install();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
