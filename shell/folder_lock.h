#pragma once

#include <QString>

// The mark that a data folder is taken: a small file held with an advisory lock of
// the system for as long as the player runs. The system drops the hold when the
// process ends, however it ends, so a file left by a crash is free again at once;
// what the file says (process, program, host) only helps a person who reads it.
// Nothing here waits: every step answers at once.
class FolderLock {
public:
    enum class State {
        // This process holds the lock.
        held,
        // Another live process holds it (a player of ours, on this host or, through
        // a network folder, on another).
        taken,
        // Something that is not a lock of ours is in the way (a link, a directory,
        // a pipe, a file nobody holds that cannot be opened): replace() may clear it.
        blocked,
        // The folder takes no files (read-only): there is nothing to guard there.
        unavailable,
    };

    // What a lock file says of its holder: process, program, host.
    struct Owner {
        qint64 pid = 0;
        QString program;
        QString host;
    };

    explicit FolderLock(QString path);
    // Gives the lock up and removes the file.
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    State try_lock();
    // Removes what stands in the way (never a directory) and tries again.
    State replace();

    const QString& path() const { return path_; }
    // The process and host named by the lock file of another holder; 0 and empty
    // when unknown.
    qint64 owner_pid() const { return owner_pid_; }
    const QString& owner_host() const { return owner_host_; }
    // Why the last try did not end in `held`, for the user.
    const QString& reason() const { return reason_; }

private:
    void note_owner(const Owner& owner);
    void write_owner();
    void release();

    QString path_;
    int fd_ = -1;
    qint64 owner_pid_ = 0;
    QString owner_host_;
    QString reason_;
};
