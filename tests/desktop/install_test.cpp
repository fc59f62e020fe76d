/*
 * Tests the program as it is delivered. One test installs the build into a temporary prefix,
 * starts the installed program as a separate process and controls it through BusClient while it
 * plays from a local Icecast server. The other builds a Debian package and reads its fields and
 * contents back with dpkg-deb. Both start their tools through run(), and both need a finished
 * build in ONDARI_BUILD_DIR.
 */
#include "bus_client.h"

#include "engine/loopback.h"
#include "shell/settings_file.h"
#include "test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// Returns standard output and errors together, so a failure's log is complete. The exit code is -1
// if the program could not start, crashed or ran out of time; a real exit code is passed on as it
// is.
QString run(const QString& program, const QStringList& args, int* exit_code)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // cpack strips and packs the whole program: minutes on a busy machine.
    const bool finished = p.waitForFinished(170000);
    *exit_code = finished && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromLocal8Bit(p.readAll());
}

} // namespace

TEST(InstalledProgram, StartsFromItsPrefixKeepsItsDataWithTheUserAndPlays)
{
    REQUIRE_PRIVATE_BUS();
    QTemporaryDir root;
    const QString prefix = root.filePath(QStringLiteral("prefix"));
    int code = 0;
    const QString log = run(QStringLiteral(ONDARI_CMAKE),
                            {QStringLiteral("--install"), QStringLiteral(ONDARI_BUILD_DIR), QStringLiteral("--prefix"), prefix},
                            &code);
    ASSERT_EQ(code, 0) << log.toStdString();

    const QString entry = prefix + QStringLiteral("/share/applications/ondari.desktop");
    ASSERT_TRUE(QFileInfo::exists(entry));
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    // The validator is optional. Its output is checked as well as its exit code, because it can
    // print hints and still exit with 0.
    if (!validator.isEmpty()) {
        const QString complaints = run(validator, {entry}, &code);
        EXPECT_EQ(code, 0);
        EXPECT_TRUE(complaints.trimmed().isEmpty()) << complaints.toStdString();
    }
    // arg() replaces both %1 at once, so 16 gives the folder 16x16.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        EXPECT_TRUE(QFileInfo::exists(prefix + QStringLiteral("/share/icons/hicolor/%1x%1/apps/ondari.png").arg(size)))
            << size;

    IcecastServer icecast;
    ASSERT_TRUE(icecast.start());
    const QStringList mp3 = {"-ac", "2", "-c:a", "libmp3lame", "-b:a", "128k", "-content_type", "audio/mpeg", "-f", "mp3"};
    ASSERT_TRUE(icecast.add_source({QStringLiteral("/installed.mp3"), mp3, 440, {}}));

    // The user's data folder, prepared as a user who played this station before.
    const QString data_home = root.filePath(QStringLiteral("xdg"));
    // The slash at the end is needed, since file names are simply appended.
    const QString data = data_home + QStringLiteral("/ondari/");
    QDir().mkpath(data);
    TempDataFolder scratch;
    // Settings named by a key are written to the file setting_link points to, so this prepares the
    // installed program's file and not one in scratch.
    shared().setting_link = data + QStringLiteral("setting.ini");
    SettingsFile::write_text(keys::k_logo_show, QStringLiteral("0"));
    SettingsFile::write_text(keys::k_last_station,
                             QStringLiteral("|Лёд|<128&%1>|Лёд").arg(icecast.url(QStringLiteral("/installed.mp3"))));

    // Declared after root, so when an ASSERT leaves the test early the process is destroyed, and
    // with that killed, before the folder it runs from is deleted.
    QProcess program;
    // Starting from the current environment passes on the private bus address, without which the
    // client would never see the program. The changes below put its data under root and let it run
    // without a screen or a sound card.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("ONDARI_HOME"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), data_home);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(prefix + QStringLiteral("/bin/ondari"), {});

    BusClient client;
    // start() returns long before the player is on the bus, and a call sent before its name is
    // registered would fail.
    ASSERT_TRUE(wait_until([&] { return client.has_name(QStringLiteral("org.mpris.MediaPlayer2.ondari")); }, 15000));
    // The station played last is chosen; play it as a user would (if it already
    // plays, this changes nothing).
    client.player_call("Play");
    // Playing is reached some time after the call to Play is answered, so the status is polled.
    EXPECT_TRUE(wait_until([&] { return client.player_property("PlaybackStatus").toString() == QStringLiteral("Playing"); },
                           20000));
    // Its picture for the desktop is the installed icon.
    EXPECT_EQ(client.metadata().value(QStringLiteral("mpris:artUrl")).toString(),
              QUrl::fromLocalFile(QFileInfo(prefix + QStringLiteral("/share/icons/hicolor/256x256/apps/ondari.png"))
                                      .canonicalFilePath())
                  .toString());
    // The catalogue came from the install into the user's folder; nothing was
    // written beside the program, although its folder is writable.
    EXPECT_TRUE(QFileInfo::exists(data + QStringLiteral("default.pls")));
    // Hidden files are listed too, so a dot file written there would also fail the comparison.
    EXPECT_EQ(QDir(prefix + QStringLiteral("/bin")).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("ondari")});

    client.call(QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("Quit"));
    EXPECT_TRUE(program.waitForFinished(10000));
    // Only needed if Quit did not end the program. The second wait lets the killed process finish
    // before its folder is removed.
    if (program.state() != QProcess::NotRunning) {
        program.kill();
        program.waitForFinished();
    }
}

TEST(DebianPackage, DependsOnTheLibrariesTheProgramLinks)
{
    // CPack uses this tool to work out the package's dependencies from the linked libraries.
    if (QStandardPaths::findExecutable(QStringLiteral("dpkg-shlibdeps")).isEmpty())
        GTEST_SKIP() << "no dpkg-shlibdeps (package dpkg-dev)";
    QTemporaryDir out;
    int code = 0;
    // Taken from the folder of the cmake that made the build, so both tools are of the same
    // version.
    const QString cpack = QFileInfo(QStringLiteral(ONDARI_CMAKE)).absolutePath() + QStringLiteral("/cpack");
    const QString log = run(cpack,
                            {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                             QStringLiteral(ONDARI_BUILD_DIR "/CPackConfig.cmake"), QStringLiteral("-B"), out.path()},
                            &code);
    ASSERT_EQ(code, 0) << log.toStdString();
    const QStringList debs = QDir(out.path()).entryList({QStringLiteral("*.deb")});
    // Exactly one package is expected; first() below must not be called on an empty list.
    ASSERT_EQ(debs.size(), 1) << log.toStdString();
    const QString deb = out.filePath(debs.first());

    const QString depends = run(QStringLiteral("dpkg-deb"), {QStringLiteral("--field"), deb, QStringLiteral("Depends")}, &code);
    ASSERT_EQ(code, 0);
    // These are matched as parts of names, so "libavformat" fits whatever version number the
    // distribution appends. The last two are not linked but used at run time, so linking alone
    // would not bring them in.
    for (const char* library : {"libqt6widgets6", "libqt6dbus6", "libavformat", "libsdl2", "libcurl", "qt6-qpa-plugins",
                                "qt6-translations-l10n"})
        EXPECT_TRUE(depends.contains(QLatin1String(library))) << library << " missing from: " << depends.toStdString();
    // Wayland without Xwayland is the exception: recommended, never required.
    const QString recommends =
        run(QStringLiteral("dpkg-deb"), {QStringLiteral("--field"), deb, QStringLiteral("Recommends")}, &code);
    EXPECT_TRUE(recommends.contains(QLatin1String("qt6-wayland"))) << recommends.toStdString();
    EXPECT_FALSE(depends.contains(QLatin1String("qt6-wayland"))) << depends.toStdString();
    // The program's own version, a beta ("3.0.1b") spelled so that it sorts before
    // its release ("3.0.1~b").
    QString version = run(QStringLiteral("dpkg-deb"), {QStringLiteral("--field"), deb, QStringLiteral("Version")}, &code);
    // dpkg-deb ends its output with a line break, which would spoil the comparison below.
    version = version.trimmed();
    const QString program_version = QStringLiteral(ONDARI_VERSION);
    // A "~" has to be there exactly when the version does not end in a digit: "3.0.1b" needs one,
    // "3.0.1" must have none. This comes first because remove() below changes version itself.
    EXPECT_EQ(version.contains(u'~'), !program_version.back().isDigit()) << version.toStdString();
    EXPECT_EQ(version.remove(u'~'), program_version);

    const QString contents = run(QStringLiteral("dpkg-deb"), {QStringLiteral("--contents"), deb}, &code);
    // Paths in the package start with "./" and lie under usr, unlike the temporary prefix of the
    // test above.
    for (const char* file : {"./usr/bin/ondari", "./usr/share/applications/ondari.desktop",
                             "./usr/share/icons/hicolor/256x256/apps/ondari.png", "./usr/share/ondari/default.pls"})
        EXPECT_TRUE(contents.contains(QLatin1String(file))) << file;
}
