#pragma once

#include "test_support.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

// Runs the event loop for a while (to show that something does NOT happen).
inline void pump_events(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
}
