#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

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

    explicit SingleInstance(const QString& data_folder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True: this process is the folder's player and listens for later starts.
    // False: another player has the folder; it was asked to show its windows.
    bool claim();

    // The local socket's name for a data folder: the same folder, however it is
    // spelled, gives the same name.
    static QString socket_name(const QString& data_folder);

signals:
    // A later start on the same folder wants the windows in front.
    void raise_requested();

private:
    bool ask_running_player();
    void accept_connections();

    QString folder_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer server_;
};
