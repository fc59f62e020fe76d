#include "shell/single_instance.h"

#include "core/log.h"
#include "core/text_format.h"
#include "shell/folder_lock.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSysInfo>
#include <QThread>
#include <QTimer>

#include <unistd.h>

namespace {

constexpr char k_raise_request[] = "raise\n";

void drop(QLocalSocket* socket)
{
    if (!socket->parent())
        return; // dropped already
    socket->abort();
    // Out of the server's children now, so that it counts only those still waiting.
    socket->setParent(nullptr);
    socket->deleteLater();
}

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

SingleInstance::Claim SingleInstance::claim()
{
    lock_ = std::make_unique<FolderLock>(QDir(folder_).filePath(QStringLiteral(".ondari.lock")));
    switch (lock_->try_lock()) {
    case FolderLock::State::held:
        listen();
        return Claim::mine;
    case FolderLock::State::unavailable:
        // A folder where no lock can be made (read-only): nothing to guard against,
        // as the player cannot save there either.
        qCInfo(log_settings) << "no lock in" << folder_ << "-" << lock_->reason();
        lock_.reset();
        return Claim::mine;
    case FolderLock::State::taken:
        break;
    case FolderLock::State::blocked:
        // Nobody holds what is there. A player whose lock was replaced behind its back
        // still answers; otherwise the thing in the way is cleared.
        if (ask_running_player(k_quick_ask_ms)) {
            lock_.reset();
            return Claim::elsewhere;
        }
        if (const FolderLock::State state = lock_->replace(); state == FolderLock::State::held) {
            qCInfo(log_settings) << "took over" << lock_->path();
            listen();
            return Claim::mine;
        } else if (state != FolderLock::State::taken) {
            return refuse(fill_pattern(
                QStringLiteral("Не удалось занять папку данных: файл %1 нельзя заменить (%2).\r\n"
                               "Уберите его и запустите программу снова."),
                {QDir::toNativeSeparators(lock_->path()), lock_->reason()}));
        }
        break;
    }
    if (ask_running_player(k_connect_timeout_ms)) {
        lock_.reset();
        return Claim::elsewhere;
    }
    QString owner;
    if (lock_->owner_pid() > 0) {
        owner = lock_->owner_host().isEmpty() || lock_->owner_host() == QSysInfo::machineHostName()
            ? fill_pattern(QStringLiteral(" (процесс %1)"), {QString::number(lock_->owner_pid())})
            : fill_pattern(QStringLiteral(" (процесс %1 на компьютере %2)"),
                           {QString::number(lock_->owner_pid()), cut_for_display(lock_->owner_host())});
    }
    return refuse(fill_pattern(QStringLiteral("Папку данных занимает другой запуск Ondari%1, но он не отвечает.\r\n"
                                              "Закройте его или удалите файл %2 и запустите программу снова."),
                               {owner, QDir::toNativeSeparators(lock_->path())}));
}

SingleInstance::Claim SingleInstance::refuse(const QString& text)
{
    qCInfo(log_settings) << "cannot take" << folder_ << "-" << text;
    lock_.reset();
    refusal_ = text;
    return Claim::refused;
}

void SingleInstance::listen()
{
    const QString name = socket_name(folder_);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_.listen(name)) {
        // We hold the lock, so a socket of that name is left over from a crash.
        QLocalServer::removeServer(name);
        server_.listen(name);
    }
}

bool SingleInstance::ask_running_player(int timeout_ms)
{
    // Runs before any window exists, in a process about to end or to take over:
    // waiting here blocks nobody.
    const QString name = socket_name(folder_);
    QDeadlineTimer deadline(timeout_ms);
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
        // Sockets turned away or timed out are aborted and gone at once; the ones
        // still here are the ones waiting.
        if (server_.findChildren<QLocalSocket*>(Qt::FindDirectChildrenOnly).size() > k_max_waiting_clients) {
            socket->abort();
            delete socket;
            continue;
        }
        auto read_request = [this, socket] {
            // One short line; anything else on our socket is not a player asking.
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > 64)
                    drop(socket);
                return;
            }
            if (socket->readLine(64) == k_raise_request)
                emit raise_requested();
            drop(socket);
        };
        connect(socket, &QLocalSocket::readyRead, this, read_request);
        connect(socket, &QLocalSocket::disconnected, socket, [socket] { drop(socket); });
        QTimer::singleShot(k_client_deadline_ms, socket, [socket] { drop(socket); });
        // The later start may have written and gone before we got here.
        if (socket->bytesAvailable() > 0)
            read_request();
    }
}
