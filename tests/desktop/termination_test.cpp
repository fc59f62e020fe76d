/*
 * Checks how termination signals end the program, first inside the test process and then on a
 * child process. The in-process tests install a TerminationSignals, raise or ignore signals and
 * read the resulting dispositions back. The last test starts the built program on a private bus,
 * waits for its bus name, kills it and looks at what it left in its data folder. Dispositions
 * belong to the whole process, so whatever one test leaves set is what the next one starts with.
 */
#include "bus_client.h"

#include "shell/termination_signals.h"
#include "test_support.h"

#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

namespace {

// A null new action makes sigaction() a pure query, so asking does not disturb what is installed.
// The answer is SIG_DFL, SIG_IGN or the address of a handler.
void (*disposition(int signal_number))(int)
{
    struct sigaction current = {};
    ::sigaction(signal_number, nullptr, &current);
    return current.sa_handler;
}

} // namespace

TEST(TerminationSignals, TheFirstSignalAsksForTheExitAndAnyLaterOneEndsTheProcess)
{
    // Each round needs a fresh watch, because the round before ended with all three signals at
    // SIG_DFL.
    for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
        TerminationSignals watch;
        ASSERT_TRUE(watch.install());
        QSignalSpy asked(&watch, &TerminationSignals::termination_requested);
        for (const int other : {SIGTERM, SIGINT, SIGHUP})
            ASSERT_NE(disposition(other), SIG_DFL) << other;
        ::raise(signal_number);
        ASSERT_TRUE(wait_until([&] { return asked.count() == 1; })) << signal_number;
        // Later signals are judged by their disposition and not raised, since raising one at
        // SIG_DFL would end the test process itself.
        EXPECT_EQ(asked.first().first().toInt(), signal_number);
        // The exit runs now: a second signal of any kind takes the default action.
        for (const int other : {SIGTERM, SIGINT, SIGHUP})
            EXPECT_EQ(disposition(other), SIG_DFL) << signal_number << " then " << other;
    }
}

TEST(TerminationSignals, ASignalTheProcessWasStartedToIgnoreStaysIgnored)
{
    // nohup: a closed terminal must not end the player.
    ::signal(SIGHUP, SIG_IGN);
    {
        // The watch has to be installed after SIGHUP is ignored, as it is the disposition found at
        // install() that must survive.
        TerminationSignals watch;
        ASSERT_TRUE(watch.install());
        EXPECT_EQ(disposition(SIGHUP), SIG_IGN);
        EXPECT_NE(disposition(SIGTERM), SIG_DFL);
    }
    // Destroying the watch put SIGTERM back to its default. SIGHUP is still ignored and is reset
    // by hand, or programs started later from this process would inherit the ignoring.
    EXPECT_EQ(disposition(SIGTERM), SIG_DFL);
    ::signal(SIGHUP, SIG_DFL);
}

// kill, logout and Ctrl+C end the program itself the way "Выход" does: it exits
// normally, gives the data folder back and leaves its settings written.
TEST(TerminationSignals, TheProgramEndsCleanlyOnEachSignal)
{
    REQUIRE_PRIVATE_BUS();
    for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
        // A new data folder for each signal keeps the lock and settings files of one round from
        // satisfying the checks of the next.
        QTemporaryDir home;
        BusClient client;
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ONDARI_HOME"), home.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(ONDARI_PROGRAM), {});
        ASSERT_TRUE(wait_until([&] { return client.has_name(QStringLiteral("org.mpris.MediaPlayer2.ondari")); }, 15000));
        ASSERT_TRUE(QFileInfo::exists(home.filePath(QStringLiteral(".ondari.lock"))));

        ::kill(static_cast<pid_t>(program.processId()), signal_number);
        ASSERT_TRUE(program.waitForFinished(10000)) << signal_number;
        // A process killed by an unhandled signal is reported as CrashExit, so NormalExit shows
        // that the signal was turned into an ordinary exit.
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << signal_number;
        EXPECT_EQ(program.exitCode(), 0) << signal_number;
        EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral(".ondari.lock")))) << signal_number;
        QFile settings(home.filePath(QStringLiteral("setting.ini")));
        ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
        const QByteArray text = settings.readAll();
        EXPECT_TRUE(text.contains("[play_form]")) << signal_number;
        EXPECT_TRUE(wait_until([&] { return !client.has_name(QStringLiteral("org.mpris.MediaPlayer2.ondari")); }));
    }
}
