#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

#include <memory>

class FolderLock;

// One player per data folder: two players on one setting.ini and default.pls would
// overwrite each other's changes. The first start holds a lock in the folder and
// listens on a local socket named after it; a later start on the same folder asks
// the first to show its windows and ends.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // How long a later start waits for the first one's socket (it may be between
    // taking the lock and listening).
    static constexpr int k_connect_timeout_ms = 3000;
    // What stands in the lock's place is no player's lock: a running player would
    // answer at once, if at all.
    static constexpr int k_quick_ask_ms = 500;
    // A client has this long to send its line, and this many may wait at once; the
    // others are turned away, so that silent ones cost nothing for long.
    static constexpr int k_client_deadline_ms = 1000;
    static constexpr int k_max_waiting_clients = 8;

    enum class Claim {
        // This process is the folder's player and listens for later starts.
        mine,
        // Another player has the folder; it was asked to show its windows.
        elsewhere,
        // The folder is held by a player that does not answer, or its lock cannot be
        // taken over: refusal() says why, for a message box.
        refused,
    };

    explicit SingleInstance(const QString& data_folder, QObject* parent = nullptr);
    ~SingleInstance() override;

    Claim claim();
    const QString& refusal() const { return refusal_; }

    // The local socket's name for a data folder: the same folder, however it is
    // spelled, gives the same name.
    static QString socket_name(const QString& data_folder);

signals:
    // A later start on the same folder wants the windows in front.
    void raise_requested();

private:
    bool ask_running_player(int timeout_ms);
    void listen();
    void accept_connections();
    Claim refuse(const QString& text);

    QString folder_;
    std::unique_ptr<FolderLock> lock_;
    QString refusal_;
    QLocalServer server_;
};
