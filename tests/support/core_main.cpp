/*
 * Defines the cp1251 helper that test_support.h declares and runs the tests under a
 * QCoreApplication, without widgets.
 */
#include "platform/codepage.h"
#include "test_support.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

QByteArray cp1251(const char* utf8)
{
    return encode_cp1251(QString::fromUtf8(utf8));
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
