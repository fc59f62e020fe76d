#include "bus_client.h"

#include "shell/single_instance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

TEST(SingleInstance, OneClaimPerFolderHoweverItIsSpelled)
{
    QTemporaryDir folder;
    QTemporaryDir other;
    SingleInstance first(folder.path() + QLatin1Char('/'));
    ASSERT_TRUE(first.claim());
    QSignalSpy raised(&first, &SingleInstance::raise_requested);

    // The same folder through a detour: the same player.
    QDir(folder.path()).mkdir(QStringLiteral("sub"));
    SingleInstance second(folder.path() + QStringLiteral("/sub/.."));
    EXPECT_FALSE(second.claim());
    EXPECT_TRUE(wait_until([&] { return raised.count() == 1; }, 3000));

    SingleInstance elsewhere(other.path());
    EXPECT_TRUE(elsewhere.claim());
    EXPECT_EQ(raised.count(), 1);
}

TEST(SingleInstance, TheFolderIsFreeAgainWhenThePlayerEnds)
{
    QTemporaryDir folder;
    {
        SingleInstance first(folder.path());
        ASSERT_TRUE(first.claim());
    }
    SingleInstance next(folder.path());
    EXPECT_TRUE(next.claim());
}

TEST(SingleInstance, ALockLeftByACrashedPlayerIsTakenOver)
{
    QTemporaryDir folder;
    // A process that has ended leaves its number in the lock, as a crash would.
    QProcess gone;
    gone.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo $$")});
    ASSERT_TRUE(gone.waitForFinished());
    const QByteArray pid = gone.readAllStandardOutput().trimmed();
    QFile lock(folder.filePath(QStringLiteral(".ondari.lock")));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write(pid + "\nondari\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    lock.close();
    // And its socket stays behind too.
    QLocalServer stale;
    ASSERT_TRUE(stale.listen(SingleInstance::socket_name(folder.path())));

    SingleInstance next(folder.path());
    EXPECT_TRUE(next.claim());
}

TEST(SingleInstance, ForeignTalkOnTheSocketRaisesNothing)
{
    QTemporaryDir folder;
    SingleInstance first(folder.path());
    ASSERT_TRUE(first.claim());
    QSignalSpy raised(&first, &SingleInstance::raise_requested);
    for (const QByteArray& talk : {QByteArray("hello\n"), QByteArray(200, 'x'), QByteArray("rai")}) {
        QLocalSocket socket;
        socket.connectToServer(SingleInstance::socket_name(folder.path()));
        ASSERT_TRUE(socket.waitForConnected(1000));
        socket.write(talk);
        socket.waitForBytesWritten(1000);
        socket.disconnectFromServer();
    }
    wait_until([] { return false; }, 300);
    EXPECT_EQ(raised.count(), 0);
}

namespace {

// The installed program itself, as a user starts it.
class ProgramRun {
public:
    explicit ProgramRun(const QString& home)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ONDARI_HOME"), home);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral(ONDARI_PROGRAM), {});
    }
    ~ProgramRun()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    bool ended_within(int ms) { return process_.state() == QProcess::NotRunning || process_.waitForFinished(ms); }
    int exit_code() const { return process_.exitCode(); }
    qint64 pid() const { return process_.processId(); }

private:
    QProcess process_;
};

QString settings_of(const QString& home)
{
    QFile f(home + QStringLiteral("/setting.ini"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
}

} // namespace

TEST(SingleInstanceProgram, ASecondStartOnTheSameFolderEndsAtOnceAnotherFolderRunsItsOwn)
{
    REQUIRE_PRIVATE_BUS();
    QTemporaryDir home;
    QTemporaryDir other_home;
    BusClient client;
    const QString name = QStringLiteral("org.mpris.MediaPlayer2.ondari");

    ProgramRun first(home.path());
    ASSERT_TRUE(wait_until([&] { return client.has_name(name); }, 15000));

    QElapsedTimer clock;
    clock.start();
    ProgramRun second(home.path());
    ASSERT_TRUE(second.ended_within(5000));
    EXPECT_EQ(second.exit_code(), 0);
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_FALSE(first.ended_within(0));
    // Only the first is a player on the bus.
    EXPECT_EQ(client.player_names(), QStringList{name});

    ProgramRun third(other_home.path());
    const QString third_name = QStringLiteral("%1.instance%2").arg(name).arg(third.pid());
    EXPECT_TRUE(wait_until([&] { return client.has_name(third_name); }, 15000)) << client.player_names().join(u' ').toStdString();
    EXPECT_FALSE(first.ended_within(0));

    // The desktop's quit ends each of them.
    client.call(QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("Quit"));
    EXPECT_TRUE(first.ended_within(10000));
    BusClient third_client(third_name);
    third_client.call(QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("Quit"));
    EXPECT_TRUE(third.ended_within(10000));
    EXPECT_FALSE(settings_of(other_home.path()).isEmpty());
}
