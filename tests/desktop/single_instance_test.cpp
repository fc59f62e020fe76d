/*
 * Checks that a data folder has one running player at a time. A claim takes the lock file inside
 * the folder and answers on a local socket; a later claim on the same folder finds that socket,
 * makes the holder emit raise_requested and itself reports elsewhere, while a claim that can do
 * neither reports refused with a reason. The tests first drive SingleInstance and FolderLock
 * inside the test process, where holder and newcomer live side by side and the signal has to be
 * waited for. The last test runs the built program and watches its names on the message bus.
 */
#include "bus_client.h"

#include "shell/folder_lock.h"
#include "shell/single_instance.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include <sys/stat.h>

TEST(SingleInstance, OneClaimPerFolderHoweverItIsSpelled)
{
    QTemporaryDir folder;
    QTemporaryDir other;
    // The first claim is spelled with a trailing slash, so none of the spellings tried later
    // equals it as text.
    SingleInstance first(folder.path() + QLatin1Char('/'));
    ASSERT_EQ(first.claim(), SingleInstance::Claim::mine);
    // A spy counts only from its construction, so it has to exist before the first newcomer
    // claims.
    QSignalSpy raised(&first, &SingleInstance::raise_requested);

    // The same folder through a detour, or through a link to it from elsewhere (no
    // tidying of the text finds that one): the same player.
    QDir(folder.path()).mkdir(QStringLiteral("sub"));
    const QString link = other.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(folder.path(), link));
    // The spy is not cleared between rounds, so the expected count grows with them: 1, 2, then 3.
    // A spelling that raised the holder twice would overshoot in a later round or in the last
    // check.
    int asked = 0;
    for (const QString& spelling : {folder.path() + QStringLiteral("/sub/.."), link, link + QStringLiteral("/")}) {
        SingleInstance second(spelling);
        EXPECT_EQ(second.claim(), SingleInstance::Claim::elsewhere) << spelling.toStdString();
        ++asked;
        EXPECT_TRUE(wait_until([&] { return raised.count() == asked; }, 3000)) << spelling.toStdString();
    }

    // This folder contains the link but is a folder of its own, so it must be free and must not
    // disturb the first player.
    SingleInstance elsewhere(other.path());
    EXPECT_EQ(elsewhere.claim(), SingleInstance::Claim::mine);
    EXPECT_EQ(raised.count(), asked);
}

TEST(SingleInstance, TheFolderIsFreeAgainWhenThePlayerEnds)
{
    QTemporaryDir folder;
    {
        // The inner block ends this player through its destructor, which is the only release the
        // test makes.
        SingleInstance first(folder.path());
        ASSERT_EQ(first.claim(), SingleInstance::Claim::mine);
    }
    // A leftover file need not stop the next claim, as the crash test below shows, so its removal
    // is checked separately.
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral(".ondari.lock"))));
    SingleInstance next(folder.path());
    EXPECT_EQ(next.claim(), SingleInstance::Claim::mine);
}

TEST(SingleInstance, ALockLeftByACrashedPlayerIsTakenOver)
{
    QTemporaryDir folder;
    // A process that has ended leaves its number in the lock, as a crash would.
    QProcess gone;
    // The shell prints its own process number. Once waitForFinished returns, that process has
    // ended and the number names nothing running.
    gone.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo $$")});
    ASSERT_TRUE(gone.waitForFinished());
    const QByteArray pid = gone.readAllStandardOutput().trimmed();
    QFile lock(folder.filePath(QStringLiteral(".ondari.lock")));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    // The lock text is three lines: process number, program name and host name, for example
    // "4711", "ondari" and "myhost". The host is this machine's, so the entry reads as a local
    // one.
    lock.write(pid + "\nondari\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    lock.close();
    // And its socket stays behind too.
    QLocalServer stale;
    // The listener stays open during the claim, yet nothing here replies on it. The claim must
    // neither take it for a player nor fail because the socket name is in use.
    ASSERT_TRUE(stale.listen(SingleInstance::socket_name(folder.path())));

    SingleInstance next(folder.path());
    EXPECT_EQ(next.claim(), SingleInstance::Claim::mine);
}

namespace {

QString lock_path(const QTemporaryDir& folder)
{
    return folder.filePath(QStringLiteral(".ondari.lock"));
}

// True only when every byte was accepted. The file is closed on return, so the next step finds the
// content in place.
bool write_file(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A file that cannot be opened reads as empty, so comparing the result with a non-empty text also
// catches a file that has vanished.
QByteArray read_file(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// A player whose lock was removed behind its back and made anew by a later start
// leaves that start's lock in place when it ends: the folder stays taken.
TEST(SingleInstance, AnEndingPlayerRemovesOnlyItsOwnLock)
{
    QTemporaryDir folder;
    // Held by pointer so that this lock can be ended in the middle of the test, while the second
    // one is still alive.
    auto first = std::make_unique<FolderLock>(lock_path(folder));
    ASSERT_EQ(first->try_lock(), FolderLock::State::held);
    // Removing the file takes away only its name. The second lock then makes a new file at the
    // same path, and both objects report held, each for a different file.
    ASSERT_TRUE(QFile::remove(lock_path(folder)));
    FolderLock second(lock_path(folder));
    ASSERT_EQ(second.try_lock(), FolderLock::State::held);
    first.reset(); // the first player ends
    EXPECT_TRUE(QFileInfo::exists(lock_path(folder)));
    FolderLock third(lock_path(folder));
    // The file being present is not enough: the second lock must still be in force against a
    // newcomer.
    EXPECT_EQ(third.try_lock(), FolderLock::State::taken);
}

// Whatever a crash, another machine or a person left in the lock's place, a start
// with no player to answer either takes the folder or says why it cannot.
TEST(SingleInstance, ADamagedLockIsTakenOverOrRefusedWithTheFilesName)
{
    QTemporaryDir outside;
    const QString target = outside.filePath(QStringLiteral("precious"));
    // The links in the table point out of the folder. If a takeover wrote through one, this text
    // would change, so it is compared after each case.
    const QByteArray precious = "do not touch\n";
    const QByteArray host = QSysInfo::machineHostName().toUtf8();
    // Builds a maker that writes the given bytes. They are captured by value because the maker
    // runs later, in the loop.
    const auto file = [](const QByteArray& bytes) {
        return [bytes](const QString& path) { return write_file(path, bytes); };
    };
    // A process of another program, alive, under the number the lock names.
    QProcess other_program;
    other_program.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(other_program.waitForStarted());
    const QByteArray other_pid = QByteArray::number(other_program.processId());

    // Each case puts something in the lock's place and names the claim expected. A maker returns
    // false when it could not set up its case, which stops the test instead of passing on a wrong
    // footing.
    const struct {
        const char* name;
        std::function<bool(const QString&)> make;
        SingleInstance::Claim claim;
    } cases[] = {
        {"empty", file(""), SingleInstance::Claim::mine},
        {"random bytes", file(QByteArray("\x9f\x00\xff\x13garbage\n\x01", 14)), SingleInstance::Claim::mine},
        {"pid 0", file("0\nondari\n" + host + "\n"), SingleInstance::Claim::mine},
        {"pid -1", file("-1\nondari\n" + host + "\n"), SingleInstance::Claim::mine},
        {"a live process of another program", file(other_pid + "\nondari\n" + host + "\n"), SingleInstance::Claim::mine},
        {"another host, two days old",
         [&](const QString& path) {
             // Setting a file time needs an open file. ReadWrite keeps the text that write_file
             // has just written, where WriteOnly would empty it.
             QFile f(path);
             return write_file(path, "4242\nondari\nfar-away-host\n") && f.open(QIODevice::ReadWrite)
                 && f.setFileTime(QDateTime::currentDateTime().addDays(-2), QFileDevice::FileModificationTime);
         },
         SingleInstance::Claim::mine},
        {"huge",
         [](const QString& path) {
             // Stretches the file to 4 GiB without writing data. The cast matters: shifting a
             // plain int by 32 is undefined.
             QFile f(path);
             return f.open(QIODevice::WriteOnly) && f.resize(qint64(1) << 32);
         },
         SingleInstance::Claim::mine},
        {"read-only", [](const QString& path) {
             return write_file(path, "1\nondari\nx\n") && QFile::setPermissions(path, QFileDevice::ReadOwner);
         }, SingleInstance::Claim::mine},
        {"link to a file outside", [&](const QString& path) { return QFile::link(target, path); },
         SingleInstance::Claim::mine},
        {"dangling link", [&](const QString& path) { return QFile::link(outside.filePath(QStringLiteral("none")), path); },
         SingleInstance::Claim::mine},
        {"pipe", [](const QString& path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; },
         SingleInstance::Claim::mine},
        {"directory",
         [](const QString& path) {
             // The file inside makes the directory impossible to remove with a plain rmdir, and
             // its survival is checked after the refusal.
             return QDir().mkpath(path) && write_file(path + QStringLiteral("/keep"), "x");
         },
         SingleInstance::Claim::refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written afresh for each case, so damage done in one cannot show up in the next.
        ASSERT_TRUE(write_file(target, precious));
        QTemporaryDir folder;
        ASSERT_TRUE(c.make(lock_path(folder)));
        QElapsedTimer clock;
        clock.start();
        SingleInstance start(folder.path());
        ASSERT_EQ(start.claim(), c.claim) << start.refusal().toStdString();
        // With no player to answer, a start must decide sooner than the connect timeout rather
        // than sit it out.
        EXPECT_LT(clock.elapsed(), SingleInstance::k_connect_timeout_ms);
        EXPECT_EQ(read_file(target), precious);
        if (c.claim == SingleInstance::Claim::mine) {
            const QFileInfo lock(lock_path(folder));
            // isFile follows links, so a link to an ordinary file would pass it; isSymLink rules
            // that out.
            EXPECT_TRUE(lock.isFile() && !lock.isSymLink());
            // Catches the 4 GiB case, where the old file must not live on under the new lock.
            EXPECT_LT(lock.size(), 4096);
            // The claim is made in this process, so the first line must hold this process's own
            // number, not the one planted before.
            EXPECT_EQ(read_file(lock_path(folder)).split('\n').value(0),
                      QByteArray::number(QCoreApplication::applicationPid()));
            // It is the folder's player now: the next start finds it.
            QSignalSpy raised(&start, &SingleInstance::raise_requested);
            SingleInstance later(folder.path());
            EXPECT_EQ(later.claim(), SingleInstance::Claim::elsewhere);
            EXPECT_TRUE(wait_until([&] { return raised.count() == 1; }, 3000));
        } else {
            EXPECT_TRUE(start.refusal().contains(QDir::toNativeSeparators(lock_path(folder))))
                << start.refusal().toStdString();
            EXPECT_TRUE(QFileInfo::exists(lock_path(folder) + QStringLiteral("/keep")));
        }
    }
    other_program.kill();
    other_program.waitForFinished();
}

// A live holder that does not answer is not pushed aside: the start says so.
TEST(SingleInstance, ALiveHolderThatDoesNotAnswerIsNamedNotOverruled)
{
    QTemporaryDir folder;
    QProcess holder;
    // -o: the lock stays with flock itself, not with the command it runs.
    holder.start(QStringLiteral("flock"), {QStringLiteral("-o"), lock_path(folder), QStringLiteral("sleep"), QStringLiteral("30")});
    ASSERT_TRUE(holder.waitForStarted());
    // The flock tool creates the file before it locks it, so the file's existence does not prove
    // the lock is held. The short pause that follows covers the gap.
    ASSERT_TRUE(wait_until([&] { return QFileInfo::exists(lock_path(folder)); }, 3000));
    QTest::qWait(100);
    SingleInstance start(folder.path());
    EXPECT_EQ(start.claim(), SingleInstance::Claim::refused);
    // The Russian words mean "does not answer". Nothing listens on this folder's socket, so the
    // held lock is the only sign of a holder.
    EXPECT_TRUE(start.refusal().contains(QStringLiteral("не отвечает"))) << start.refusal().toStdString();
    EXPECT_TRUE(start.refusal().contains(QDir::toNativeSeparators(lock_path(folder))));
    // The kill reaches flock but not the sleep it started. Thanks to -o that leftover process
    // holds no lock, so the folder comes free.
    holder.kill();
    holder.waitForFinished();
    // Once it is gone, the folder is free at once.
    SingleInstance next(folder.path());
    EXPECT_EQ(next.claim(), SingleInstance::Claim::mine);
}

namespace {

int open_descriptors()
{
    return static_cast<int>(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
}

} // namespace

// Local clients that connect and say nothing are let go after a second, and only a
// few are kept waiting at once; a real start still gets through.
TEST(SingleInstance, SilentClientsAreLetGoAndFewWaitAtOnce)
{
    QTemporaryDir folder;
    SingleInstance first(folder.path());
    ASSERT_EQ(first.claim(), SingleInstance::Claim::mine);
    QSignalSpy raised(&first, &SingleInstance::raise_requested);
    const int before = open_descriptors();
    // The sockets are kept open here, so a lost connection can only be the holder's doing.
    std::vector<std::unique_ptr<QLocalSocket>> silent;
    for (int i = 0; i < 200; ++i) {
        silent.push_back(std::make_unique<QLocalSocket>());
        silent.back()->connectToServer(SingleInstance::socket_name(folder.path()));
        // The holder runs in this same process, so the event loop must turn between connections
        // for it to take them in.
        QCoreApplication::processEvents();
    }
    // Polled twice: first the count must fall to the cap within two thirds of the deadline, so
    // expiry alone cannot explain the drop; then it must reach zero.
    const auto connected = [&] {
        return std::count_if(silent.begin(), silent.end(), [](const std::unique_ptr<QLocalSocket>& s) {
            return s->state() == QLocalSocket::ConnectedState;
        });
    };
    // Those beyond the few are turned away at once, well before the deadline.
    EXPECT_TRUE(wait_until([&] { return connected() <= SingleInstance::k_max_waiting_clients; },
                           SingleInstance::k_client_deadline_ms * 2 / 3))
        << connected();
    EXPECT_TRUE(wait_until([&] { return connected() == 0; }, SingleInstance::k_client_deadline_ms + 1000));
    silent.clear();
    QTest::qWait(100);
    EXPECT_LE(open_descriptors(), before + 2);

    SingleInstance second(folder.path());
    EXPECT_EQ(second.claim(), SingleInstance::Claim::elsewhere);
    // The spy has been counting since before the silent clients came, so exactly one also means
    // that none of them raised anything.
    EXPECT_TRUE(wait_until([&] { return raised.count() == 1; }, 3000));
}

TEST(SingleInstance, ForeignTalkOnTheSocketRaisesNothing)
{
    QTemporaryDir folder;
    SingleInstance first(folder.path());
    ASSERT_EQ(first.claim(), SingleInstance::Claim::mine);
    QSignalSpy raised(&first, &SingleInstance::raise_requested);
    // A complete line that is not the request, a long run with no line end, and a short piece cut
    // off by the disconnect.
    for (const QByteArray& talk : {QByteArray("hello\n"), QByteArray(200, 'x'), QByteArray("rai")}) {
        QLocalSocket socket;
        socket.connectToServer(SingleInstance::socket_name(folder.path()));
        ASSERT_TRUE(socket.waitForConnected(1000));
        socket.write(talk);
        socket.waitForBytesWritten(1000);
        socket.disconnectFromServer();
    }
    // The condition is never true, so this waits the full 300 ms. Without that time a late signal
    // would go unseen and the zero below would prove little.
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
        // A failed assertion leaves the test early; killing here keeps such a player from
        // outliving it.
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    // The state is looked at first because waitForFinished returns false for a process that has
    // already ended. With 0 this is a plain poll.
    bool ended_within(int ms) { return process_.state() == QProcess::NotRunning || process_.waitForFinished(ms); }
    int exit_code() const { return process_.exitCode(); }
    // QProcess gives 0 once the process has ended, so this has to be read while it runs.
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
    // The second start must meet a player that is already up; started together, either could win
    // the folder.
    ASSERT_TRUE(wait_until([&] { return client.has_name(name); }, 15000));

    QElapsedTimer clock;
    clock.start();
    ProgramRun second(home.path());
    ASSERT_TRUE(second.ended_within(5000));
    EXPECT_EQ(second.exit_code(), 0);
    // The 5 s wait above only bounds the test; this is the real limit, and it includes launching
    // the process.
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_FALSE(first.ended_within(0));
    // Only the first is a player on the bus.
    EXPECT_EQ(client.player_names(), QStringList{name});

    ProgramRun third(other_home.path());
    // The plain name belongs to the first player, so another one adds its process number: 4321
    // gives a name ending in ondari.instance4321.
    const QString third_name = QStringLiteral("%1.instance%2").arg(name).arg(third.pid());
    EXPECT_TRUE(wait_until([&] { return client.has_name(third_name); }, 15000)) << client.player_names().join(u' ').toStdString();
    EXPECT_FALSE(first.ended_within(0));

    // The desktop's quit ends each of them.
    client.call(QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("Quit"));
    EXPECT_TRUE(first.ended_within(10000));
    BusClient third_client(third_name);
    third_client.call(QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("Quit"));
    EXPECT_TRUE(third.ended_within(10000));
    // Settings found in the other home show that the third player really worked in its own folder.
    EXPECT_FALSE(settings_of(other_home.path()).isEmpty());
}
