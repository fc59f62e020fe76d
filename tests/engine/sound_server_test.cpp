// The output through a real PulseAudio server: a private one with a null sink on a
// socket of its own, its monitor recorded with parec. Skipped where PulseAudio's
// programs are not installed (apt-get install pulseaudio pulseaudio-utils).
#include "loopback.h"
#include "app/shared_values.h"
#include "playback/audio_engine.h"
#include "playback/player_controller.h"
#include "playback/stream_engine.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

constexpr int rate = 44100;
constexpr int tone = 1000; // what tone.mp3 holds

const QString& data_dir()
{
    static QTemporaryDir dir;
    static const bool made = make_tone_mp3(dir.filePath(QStringLiteral("tone.mp3")), tone, 20);
    static const QString path = made ? dir.path() : QString();
    return path;
}

// pulseaudio refuses to run as root: it runs as nobody then, in folders of its own.
class SoundServer {
public:
    SoundServer()
    {
        const QString home = scratch_.path(QStringLiteral("home"));
        const QString runtime = scratch_.path(QStringLiteral("run"));
        QDir().mkpath(home);
        QDir().mkpath(runtime);
        socket_ = runtime + QStringLiteral("/native");
        if (::geteuid() == 0) {
            const passwd* nobody = ::getpwnam("nobody");
            for (const QString& dir : {home, runtime})
                if (nobody && ::chown(dir.toLocal8Bit().constData(), nobody->pw_uid, nobody->pw_gid) != 0)
                    return;
        }
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const QStringList command{"HOME=" + home, "XDG_RUNTIME_DIR=" + runtime, "XDG_CONFIG_HOME=" + home,
                                  "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--log-target=stderr",
                                  "-L", "module-null-sink sink_name=test rate=44100 channels=2",
                                  "-L", "module-native-protocol-unix socket=" + socket_ + " auth-anonymous=1",
                                  "-L", "module-always-sink"};
        const QString log = scratch_.path(QStringLiteral("server.log"));
        if (::geteuid() == 0)
            server_ = std::make_unique<ChildProcess>(
                QStringLiteral("setpriv"),
                QStringList{"--reuid=nobody", "--regid=nogroup", "--clear-groups", "env"} + command, log);
        else
            server_ = std::make_unique<ChildProcess>(QStringLiteral("env"), command, log);
        up_ = wait_until([&] { return pactl({QStringLiteral("info")}).contains("Default Sink: test"); }, 10000);
    }

    bool up() const { return up_; }
    QString address() const { return QStringLiteral("unix:") + socket_; }
    void kill() { server_.reset(); }

    QString pactl(const QStringList& args) const
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PULSE_SERVER"), address());
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("pactl"), args);
        p.waitForFinished(5000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    // What the sink plays from now on, as float32 stereo at 44.1 kHz, into `file`.
    std::unique_ptr<ChildProcess> record(const QString& file) const
    {
        return std::make_unique<ChildProcess>(QStringLiteral("env"),
                                              QStringList{"PULSE_SERVER=" + address(), "parec", "-d", "test.monitor",
                                                          "--format=float32le", "--rate=44100", "--channels=2",
                                                          "--latency-msec=20", "--raw", file});
    }

private:
    SharedScratch scratch_;
    QString socket_;
    std::unique_ptr<ChildProcess> server_;
    bool up_ = false;
};

struct ThroughASoundServer : ::testing::Test {
    std::unique_ptr<SoundServer> server;
    std::unique_ptr<ScriptedServer> station;
    std::shared_ptr<AudioEngine> engine;
    std::unique_ptr<PlayerController> controller;
    std::unique_ptr<QSignalSpy> started, stopped;
    QTemporaryDir recordings;

    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("parec")).isEmpty())
            GTEST_SKIP() << "no pulseaudio or parec (apt-get install pulseaudio pulseaudio-utils)";
        ASSERT_FALSE(data_dir().isEmpty());
        server = std::make_unique<SoundServer>();
        ASSERT_TRUE(server->up()) << "pulseaudio did not start";
        station = std::make_unique<ScriptedServer>(data_dir());
        ASSERT_TRUE(station->start());
        ::setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
        ::setenv("PULSE_SERVER", server->address().toLocal8Bit().constData(), 1);
        engine = create_audio_engine();
        controller = std::make_unique<PlayerController>(engine, create_playlist_fetcher());
        started = std::make_unique<QSignalSpy>(controller.get(), &PlayerController::playback_started);
        stopped = std::make_unique<QSignalSpy>(controller.get(), &PlayerController::playback_stopped);
        controller->init_output(rate);
    }

    void TearDown() override
    {
        controller.reset();
        engine.reset();
        ::unsetenv("PULSE_SERVER");
    }

    void choose(const QString& path)
    {
        shared().link_station = QStringLiteral("Тест");
        shared().link_url = station->url(path);
        controller->open_station();
    }

    // The tone's amplitude in what the sink played over the last `seconds` of a
    // recording a bit longer (-1: nothing recorded).
    double heard_tone(double seconds)
    {
        const QString file = recordings.filePath(QStringLiteral("monitor%1.raw").arg(takes_++));
        {
            const auto recorder = server->record(file);
            // From the first samples parec writes: its connection may take a while.
            if (!wait_until([&] { return QFileInfo(file).size() > 0; }, 5000))
                return -1;
            QTest::qWait(static_cast<int>(seconds * 1000) + 300);
        }
        const Capture capture(file);
        const double end = capture.seconds(rate);
        return capture.tone_level_between(rate, tone, std::max(0.0, end - seconds), end);
    }

    int takes_ = 0;
};

} // namespace

TEST_F(ThroughASoundServer, TheToneIsHeardOnAStreamOfTheProgramsOwn)
{
    choose(QStringLiteral("/plain"));
    ASSERT_TRUE(wait_until([&] { return started->count() > 0; }, 15000)) << shared().status.toStdString();
    EXPECT_GT(heard_tone(1.0), 0.04);
    // The program's own stream, not SDL's, and asked to keep 80 ms ahead.
    const QString inputs = server->pactl({QStringLiteral("list"), QStringLiteral("sink-inputs")});
    EXPECT_TRUE(inputs.contains(QStringLiteral("media.name = \"Ondari\""))) << inputs.toStdString();

    controller->stop_playback();
    ASSERT_TRUE(wait_until([&] { return stopped->count() > 0; }));
    const double after_stop = heard_tone(1.0);
    EXPECT_GE(after_stop, 0);
    EXPECT_LT(after_stop, 0.004);
    choose(QStringLiteral("/plain"));
    ASSERT_TRUE(wait_until([&] { return started->count() > 1; }, 15000)) << shared().status.toStdString();
    EXPECT_GT(heard_tone(1.0), 0.04);
}

// Without its server the output goes on at a device's pace: the player is not held
// up, a stop stops and a new station plays on (into nothing).
TEST_F(ThroughASoundServer, TheServerGoingAwayLeavesThePlayerWorking)
{
    choose(QStringLiteral("/plain"));
    ASSERT_TRUE(wait_until([&] { return started->count() > 0; }, 15000)) << shared().status.toStdString();
    server->kill();
    QTest::qWait(500);
    controller->stop_playback();
    EXPECT_TRUE(wait_until([&] { return stopped->count() > 0; }));
    EXPECT_EQ(shared().status, QStringLiteral("Проигрывание остановлено"));
    choose(QStringLiteral("/plain"));
    EXPECT_TRUE(wait_until([&] { return started->count() > 1; }, 15000)) << shared().status.toStdString();
    // What is heard keeps up with what arrives: the output takes the audio as a
    // device would, though none plays it.
    QTest::qWait(2500);
    EXPECT_TRUE(shared().status.startsWith(QStringLiteral("Станция-"))) << shared().status.toStdString();
    const PastView past = controller->past();
    EXPECT_TRUE(past.kept);
    EXPECT_LT(past.behind_ms, 1000);
}
