#pragma once

#include "shell/version_file.h"

#include <QObject>

#include <cstdint>
#include <memory>

class DownloadWorker;

// Fetches the version file from the update server on a worker and tells whether it
// names another version than the program's. The fetch happens whatever the user's
// option says; whether to announce it is the owner's decision.
class UpdateCheck : public QObject {
    Q_OBJECT
public:
    static constexpr int k_timeout_ms = 15000;
    static constexpr std::int64_t k_max_bytes = 64 * 1024;

    explicit UpdateCheck(QObject* parent = nullptr);
    ~UpdateCheck() override;

    // Starts a download of the version file and returns at once. Nothing happens
    // when no update server is configured, or while the previous check still runs
    // (it ends within the timeout, and checks are half an hour apart).
    void check_now();
    bool busy() const { return worker_ != nullptr; }

    // The fields of the last file that named another version; valid after update_found.
    const QString& update_size() const { return found_.size; }
    const QString& update_version() const { return found_.version; }
    const QString& update_link() const { return found_.link; }
    const QString& update_notes() const { return found_.notes; }
    const VersionFile& found() const { return found_; }

    // Tests shorten the wait for a server that never answers.
    void set_timeout_ms(int ms) { timeout_ms_ = ms; }

signals:
    void update_found();
    // A started check has ended, with or without a notice.
    void check_ended();

private:
    void take_answer(bool answered, long status, int error, bool truncated, const QByteArray& body);

    std::unique_ptr<DownloadWorker> worker_;
    VersionFile found_;
    int timeout_ms_ = k_timeout_ms;
};
