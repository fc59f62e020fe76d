#include "platform/atomic_file.h"

#include "app/log.h"

#include <QSaveFile>

bool write_file_atomically(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    // Unbuffered: a buffered write reports success and a short write at the final
    // flush (a full disk) goes unnoticed, so the torn file would be committed.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        qCInfo(log_settings) << "cannot write" << path << "-" << file.errorString();
        return false;
    }
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0) {
            qCInfo(log_settings) << "cannot write" << path << "-" << file.errorString();
            file.cancelWriting();
            return false;
        }
        done += n;
    }
    if (!file.commit()) {
        qCInfo(log_settings) << "cannot write" << path << "-" << file.errorString();
        return false;
    }
    return true;
}
