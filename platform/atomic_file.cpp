#include "platform/atomic_file.h"

#include "core/log.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <cstdio>

#include <unistd.h>

namespace {

// Unbuffered writes until every byte is in: a buffered write reports success and a
// short write at the final flush (a full disk) goes unnoticed.
bool write_all(QFileDevice& file, const QByteArray& bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// QSaveFile writes through a link to its target. A link in our file's place may
// lead anywhere (a file of another program, one outside the data folder): the new
// content goes into a file of our own that takes the link's place instead.
bool replace_link(const QString& path, const QByteArray& bytes)
{
    QTemporaryFile file(QFileInfo(path).absolutePath() + QStringLiteral("/.") + QFileInfo(path).fileName()
                        + QStringLiteral(".XXXXXX"));
    if (!file.open()) {
        qCInfo(log_settings) << "cannot write" << path << "-" << file.errorString();
        return false;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                        | QFileDevice::ReadOther);
    if (!write_all(file, bytes) || !file.flush() || ::fsync(file.handle()) != 0
        || std::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) != 0) {
        qCInfo(log_settings) << "cannot write" << path << "-" << file.errorString();
        return false;
    }
    // The name is taken by the file now; nothing is left to remove.
    file.setAutoRemove(false);
    qCInfo(log_settings) << "replaced the link" << path << "by a file";
    return true;
}

} // namespace

bool write_file_atomically(const QString& path, const QByteArray& bytes)
{
    if (QFileInfo(path).isSymLink())
        return replace_link(path, bytes);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        qCInfo(log_settings) << "cannot write" << path << "-" << file.errorString();
        return false;
    }
    if (!write_all(file, bytes)) {
        qCInfo(log_settings) << "cannot write" << path << "-" << file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        qCInfo(log_settings) << "cannot write" << path << "-" << file.errorString();
        return false;
    }
    return true;
}
