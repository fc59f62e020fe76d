#pragma once

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// The loopback station directory of directory_server.py: every *.localhost name
// reaches it, and the name says which kind of mirror answers (see the script).
class DirectoryServer {
public:
    explicit DirectoryServer(const QString& audio_file = {})
    {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList args{QStringLiteral(ONDARI_DIRECTORY_TEST_DIR "/directory_server.py"), log_path()};
        if (!audio_file.isEmpty())
            args << audio_file;
        process_.start(QStringLiteral("python3"), args);
        QByteArray out;
        while (!out.contains('\n') && process_.waitForReadyRead(15000))
            out += process_.readAllStandardOutput();
        if (out.startsWith("PORT "))
            port_ = out.mid(5).trimmed().toInt();
    }
    ~DirectoryServer()
    {
        process_.kill();
        process_.waitForFinished(5000);
    }
    DirectoryServer(const DirectoryServer&) = delete;
    DirectoryServer& operator=(const DirectoryServer&) = delete;

    bool running() const { return port_ > 0; }
    int port() const { return port_; }
    // The base address on a host name of the given kind: "all" for the round-robin
    // name, "de1" for a good mirror, "dead", "broken" or "junk" for bad ones.
    QString base(const char* host) const
    {
        return QStringLiteral("http://%1.localhost:%2").arg(QLatin1String(host)).arg(port_);
    }

    struct Request {
        QString host;
        QString path;
        QString user_agent;
    };
    std::vector<Request> requests() const
    {
        std::vector<Request> out;
        QFile f(log_path());
        if (!f.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray& line : f.readAll().split('\n')) {
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            if (!o.isEmpty())
                out.push_back({o.value(QStringLiteral("host")).toString(), o.value(QStringLiteral("path")).toString(),
                               o.value(QStringLiteral("ua")).toString()});
        }
        return out;
    }
    // The requests whose path starts so.
    std::vector<Request> requests_for(const QString& path_start) const
    {
        std::vector<Request> out;
        for (const Request& r : requests())
            if (r.path.startsWith(path_start))
                out.push_back(r);
        return out;
    }

private:
    QString log_path() const { return dir_.filePath(QStringLiteral("requests.log")); }

    QTemporaryDir dir_;
    QProcess process_;
    int port_ = 0;
};
