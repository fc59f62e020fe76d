/*
 * Gives tests a real HTTP server in a child process, and environment variables that last as long
 * as an object. The constructor starts the script and waits for its port; put then adds files for
 * it to serve, and requests reads back the log it writes. Check running before using url.
 */
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// The loopback server of shell_server.py: version files put into its folder, a few
// misbehaving answers and counter pictures, and a log of every request target.
class ShellServer {
public:
    ShellServer()
    {
        QDir(dir_.path()).mkpath(QStringLiteral("files"));
        // Errors from the script go to the test's own output and stay out of the text parsed for
        // the port.
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral("python3"),
                       {QStringLiteral(ONDARI_SHELL_TEST_DIR "/shell_server.py"), dir_.filePath(QStringLiteral("files")),
                        log_path()});
        QByteArray out;
        // The port line may arrive in parts, so reading goes on to the newline. A wait of 15
        // seconds without output, or the end of the process, breaks the loop and leaves port_ at
        // 0.
        while (!out.contains('\n') && process_.waitForReadyRead(15000))
            out += process_.readAllStandardOutput();
        if (out.startsWith("PORT "))
            port_ = out.mid(5).trimmed().toInt();
    }
    ~ShellServer()
    {
        // Waits after the kill so that the script is gone before dir_ removes its folder.
        process_.kill();
        process_.waitForFinished(5000);
    }
    ShellServer(const ShellServer&) = delete;
    ShellServer& operator=(const ShellServer&) = delete;

    bool running() const { return port_ > 0; }
    QString url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(port_).arg(path);
    }

    // Served as /files/<path>.
    void put(const QString& path, const QByteArray& body) const
    {
        const QString file = dir_.filePath(QStringLiteral("files/") + path);
        // path may name subfolders, such as newer/ver_ondari_3.txt, which have to exist before the
        // file is opened.
        QDir().mkpath(QFileInfo(file).path());
        QFile f(file);
        if (f.open(QIODevice::WriteOnly))
            f.write(body);
    }

    // Reads the log anew on each call, oldest request first. No log yet means an empty list.
    QStringList requests() const
    {
        QFile f(log_path());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    QString log_path() const { return dir_.filePath(QStringLiteral("requests.log")); }

    QTemporaryDir dir_;
    QProcess process_;
    int port_ = 0;
};

// Sets an environment variable for the life of a test.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QString& value) : name_(name) { qputenv(name, value.toUtf8()); }
    // Unsets the variable and does not restore an earlier value, so an inner ScopedEnv of the same
    // name leaves it unset for the rest of the outer one's life.
    ~ScopedEnv() { qunsetenv(name_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // The pointer is kept, not the text, so the name must outlive the object; a literal does.
    const char* name_;
};
