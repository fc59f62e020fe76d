#include "shell/single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QThread>

#include <unistd.h>

namespace {

constexpr char k_raise_request[] = "raise\n";

} // namespace

SingleInstance::SingleInstance(const QString& data_folder, QObject* parent)
    : QObject(parent), folder_(data_folder)
{
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::accept_connections);
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::socket_name(const QString& data_folder)
{
    QString path = QFileInfo(data_folder).canonicalFilePath();
    if (path.isEmpty())
        path = QDir::cleanPath(QDir(data_folder).absolutePath());
    // Sockets live in one shared folder: the user's id keeps two users with the same
    // folder path (a shared ONDARI_HOME on different machines' homes) apart.
    const QByteArray key = path.toUtf8() + '\0' + QByteArray::number(::getuid());
    const QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(24);
    return QStringLiteral("ondari-") + QString::fromLatin1(hash);
}

bool SingleInstance::claim()
{
    lock_ = std::make_unique<QLockFile>(QDir(folder_).filePath(QStringLiteral(".ondari.lock")));
    // A lock left by a player that crashed names a process that is gone: QLockFile
    // takes it over. A lock of a live one never goes stale by age.
    lock_->setStaleLockTime(0);
    if (!lock_->tryLock(0)) {
        if (lock_->error() == QLockFile::LockFailedError) {
            lock_.reset();
            ask_running_player();
            return false;
        }
        // A folder where no lock can be made (read-only): nothing to guard against,
        // as the player cannot save there either.
        lock_.reset();
        return true;
    }
    const QString name = socket_name(folder_);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_.listen(name)) {
        // We hold the lock, so a socket of that name is left over from a crash.
        QLocalServer::removeServer(name);
        server_.listen(name);
    }
    return true;
}

bool SingleInstance::ask_running_player()
{
    // Runs before any window exists, in a process about to end: waiting here
    // blocks nobody.
    const QString name = socket_name(folder_);
    QDeadlineTimer deadline(k_connect_timeout_ms);
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(name);
        if (socket.waitForConnected(200)) {
            socket.write(k_raise_request);
            const bool sent = socket.waitForBytesWritten(1000);
            socket.disconnectFromServer();
            return sent;
        }
        QThread::msleep(50);
    }
    return false;
}

void SingleInstance::accept_connections()
{
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        auto read_request = [this, socket] {
            // One short line; anything else on our socket is not a player asking.
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > 64)
                    socket->abort();
                return;
            }
            if (socket->readLine(64) == k_raise_request)
                emit raise_requested();
            socket->disconnectFromServer();
        };
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, read_request);
        // The later start may have written and gone before we got here.
        if (socket->bytesAvailable() > 0)
            read_request();
    }
}
