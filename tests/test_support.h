#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include "app/shared_values.h"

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

// Windows-1251 bytes of a text written in this UTF-8 source.
QByteArray cp1251(const char* utf8);
