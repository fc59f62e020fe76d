#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>

#include "app/shared_values.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

// Lets the event loop run until `done` holds or the time is up.
template <typename Pred>
bool wait_until(Pred done, int timeout_ms = 10000)
{
    QDeadlineTimer deadline(timeout_ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

// A fresh data folder per test, with the shared values pointing into it.
class TempDataFolder {
public:
    TempDataFolder()
    {
        reset_shared();
        folder_ = dir_.path() + QLatin1Char('/');
        shared().begin_link = folder_;
        shared().setting_link = folder_ + QStringLiteral("setting.ini");
        shared().pls_link = folder_ + QStringLiteral("default.pls");
    }
    const QString& path() const { return folder_; }
    QString file(const QString& name) const { return folder_ + name; }

    QByteArray read(const QString& name) const
    {
        QFile f(file(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void write(const QString& name, const QByteArray& bytes) const
    {
        QFile f(file(name));
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
    }

private:
    QTemporaryDir dir_;
    QString folder_;
};

// While it lives, no file may grow beyond `bytes`: a write past that fails as it
// would on a full disk (the signal the kernel sends for it is ignored meanwhile).
class FullDiskAfter {
public:
    explicit FullDiskAfter(rlim_t bytes) : old_handler_(signal(SIGXFSZ, SIG_IGN))
    {
        getrlimit(RLIMIT_FSIZE, &old_limit_);
        rlimit small = old_limit_;
        small.rlim_cur = bytes;
        active_ = setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FullDiskAfter()
    {
        setrlimit(RLIMIT_FSIZE, &old_limit_);
        signal(SIGXFSZ, old_handler_);
    }
    bool active() const { return active_; }

private:
    rlimit old_limit_{};
    void (*old_handler_)(int);
    bool active_ = false;
};

// Windows-1251 bytes of a text written in this UTF-8 source.
QByteArray cp1251(const char* utf8);
