#include "shell/folder_lock.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSysInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Enough for the three lines we write; a file of gigabytes is not read through.
constexpr qint64 k_owner_bytes = 512;

QString error_text(int error)
{
    switch (error) {
    case EISDIR: return QStringLiteral("на его месте папка");
    case ELOOP: return QStringLiteral("на его месте ссылка");
    case EACCES:
    case EPERM: return QStringLiteral("нет доступа");
    case EROFS: return QStringLiteral("диск только для чтения");
    default: return QString::fromLocal8Bit(std::strerror(error));
    }
}

QString own_program()
{
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).fileName();
}

bool same_file(int fd, const QByteArray& path)
{
    struct stat open_file {};
    struct stat named {};
    return ::fstat(fd, &open_file) == 0 && ::lstat(path.constData(), &named) == 0
        && open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

FolderLock::Owner parse_owner(const QByteArray& text)
{
    const QList<QByteArray> lines = text.split('\n');
    FolderLock::Owner owner;
    bool ok = false;
    const qint64 pid = lines.value(0).trimmed().toLongLong(&ok);
    owner.pid = ok && pid > 0 ? pid : 0;
    owner.program = QString::fromUtf8(lines.value(1).trimmed());
    owner.host = QString::fromUtf8(lines.value(2).trimmed());
    return owner;
}

FolderLock::Owner read_owner(int fd)
{
    QByteArray text(k_owner_bytes, '\0');
    const ssize_t n = ::pread(fd, text.data(), static_cast<size_t>(text.size()), 0);
    text.truncate(n > 0 ? static_cast<qsizetype>(n) : 0);
    return parse_owner(text);
}

// Only where the system keeps no such locks: the file's word is all there is.
bool names_live_player_here(const FolderLock::Owner& owner)
{
    if (owner.pid <= 0 || owner.pid == ::getpid() || owner.host != QSysInfo::machineHostName())
        return false;
    if (::kill(static_cast<pid_t>(owner.pid), 0) != 0 && errno != EPERM)
        return false;
    const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(owner.pid)).symLinkTarget();
    return !exe.isEmpty() && QFileInfo(exe).fileName() == own_program();
}

} // namespace

FolderLock::FolderLock(QString path) : path_(std::move(path)) {}

FolderLock::~FolderLock()
{
    release();
}

FolderLock::State FolderLock::try_lock()
{
    if (fd_ >= 0)
        return State::held;
    reason_.clear();
    note_owner({});
    const QByteArray native = QFile::encodeName(path_);
    // Another start may remove and make the file between our steps: a lost race
    // is tried again, a few times.
    for (int attempt = 0; attempt < 4; ++attempt) {
        // Never through a link, never blocked by a pipe in its place.
        const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
        if (fd < 0) {
            const int error = errno;
            reason_ = error_text(error);
            struct stat st {};
            if (::lstat(native.constData(), &st) != 0)
                return State::unavailable;
            if (!S_ISREG(st.st_mode))
                return State::blocked;
            // A lock file we may not write: its holder, if any, still shows.
            const int reader = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (reader >= 0) {
                const bool held_elsewhere = ::flock(reader, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
                if (held_elsewhere)
                    note_owner(read_owner(reader));
                ::close(reader);
                if (held_elsewhere)
                    return State::taken;
            }
            const QByteArray folder = QFile::encodeName(QFileInfo(path_).absolutePath());
            return ::access(folder.constData(), W_OK) == 0 ? State::blocked : State::unavailable;
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            reason_ = QStringLiteral("на его месте не файл");
            return State::blocked;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const bool held_elsewhere = errno == EWOULDBLOCK;
            const Owner owner = read_owner(fd);
            // A file system without these locks: the file's word decides.
            if (held_elsewhere || names_live_player_here(owner)) {
                note_owner(owner);
                ::close(fd);
                return State::taken;
            }
        }
        // The file we hold must still be the one under that name.
        if (!same_file(fd, native)) {
            ::close(fd);
            continue;
        }
        fd_ = fd;
        write_owner();
        return State::held;
    }
    reason_ = QStringLiteral("его всё время заменяют");
    return State::blocked;
}

FolderLock::State FolderLock::replace()
{
    if (fd_ >= 0)
        return State::held;
    const QByteArray native = QFile::encodeName(path_);
    struct stat st {};
    if (::lstat(native.constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            // A folder may hold anything: it is never removed for a lock.
            reason_ = error_text(EISDIR);
            return State::blocked;
        }
        if (::unlink(native.constData()) != 0 && errno != ENOENT) {
            reason_ = error_text(errno);
            return State::blocked;
        }
    }
    return try_lock();
}

void FolderLock::note_owner(const Owner& owner)
{
    owner_pid_ = owner.pid;
    owner_host_ = owner.host;
}

void FolderLock::write_owner()
{
    // The same three lines other lock files of the desktop hold: process, program, host.
    const QByteArray text = QByteArray::number(static_cast<qint64>(::getpid())) + '\n' + own_program().toUtf8()
        + '\n' + QSysInfo::machineHostName().toUtf8() + '\n';
    if (::ftruncate(fd_, 0) != 0)
        return;
    // A full disk leaves the file empty: the hold is what counts.
    [[maybe_unused]] const ssize_t written = ::pwrite(fd_, text.constData(), static_cast<size_t>(text.size()), 0);
}

void FolderLock::release()
{
    if (fd_ < 0)
        return;
    // Removed while still held, and only if it is still ours: a start that opened it
    // meanwhile sees it gone and makes a new one.
    const QByteArray native = QFile::encodeName(path_);
    if (same_file(fd_, native))
        ::unlink(native.constData());
    ::close(fd_);
    fd_ = -1;
}
