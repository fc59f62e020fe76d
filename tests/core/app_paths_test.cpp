#include "app/app_paths.h"
#include "shell/settings_file.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value) : name_(name), old_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    const char* name_;
    QByteArray old_;
    bool had_;
};

} // namespace

TEST(AppPaths, OverrideFolderWithNonLatinNameHoldsEveryFile)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/Радио папка");
    ScopedEnv env("ONDARI_HOME", folder.toUtf8());
    reset_shared();
    SettingsFile::write_integer(QStringLiteral("setting.ini"), QStringLiteral("Forms"), QStringLiteral("prilipanie"), 1);

    EXPECT_EQ(shared().setting_link, QStringLiteral("setting.ini")); // until the path step runs
    run_path_step();
    const SharedValues& s = shared();
    EXPECT_EQ(s.begin_link, folder + u'/');
    EXPECT_EQ(s.pls_link, folder + QStringLiteral("/default.pls"));
    EXPECT_EQ(s.setting_link, folder + QStringLiteral("/setting.ini"));
    EXPECT_TRUE(s.temp_link.endsWith(u'/'));
    EXPECT_EQ(s.temp_link_file, s.temp_link + QStringLiteral("ondari.tmp"));
    EXPECT_EQ(s.prilip_true, 1);
}

TEST(AppPaths, FallsBackToTheUserDataFolder)
{
    QTemporaryDir dir;
    ScopedEnv no_override("ONDARI_HOME", QByteArray());
    ScopedEnv xdg("XDG_DATA_HOME", dir.path().toUtf8());
    QTemporaryDir program;
    // A program folder that can be written is a portable install; one that cannot
    // (or that is no folder at all) sends the data to the user's folder.
    EXPECT_EQ(data_folder_for(program.path()), program.path() + u'/');
    const QString user = dir.path() + QStringLiteral("/ondari/");
    EXPECT_EQ(data_folder_for(QStringLiteral("/dev/null/bin")), user);
    EXPECT_EQ(data_folder_for(QString()), user);
    EXPECT_TRUE(QFileInfo(user).isDir());
    QTemporaryDir home;
    ScopedEnv home_env("HOME", home.path().toUtf8());
    ScopedEnv relative("XDG_DATA_HOME", QByteArray("not/absolute"));
    EXPECT_EQ(data_folder_for(QString()), QDir::homePath() + QStringLiteral("/.local/share/ondari/"));
}

TEST(AppPaths, AnInstalledProgramKeepsItsDataWithTheUsersData)
{
    QTemporaryDir prefix;
    QTemporaryDir xdg;
    ScopedEnv no_override("ONDARI_HOME", QByteArray());
    ScopedEnv data_home("XDG_DATA_HOME", xdg.path().toUtf8());
    const QString bin = prefix.path() + QStringLiteral("/bin");
    QDir().mkpath(bin);
    // A writable folder of its own: portable.
    EXPECT_EQ(data_folder_for(bin), bin + u'/');
    EXPECT_TRUE(installed_share_folder(bin).isEmpty());

    // The same folder with what an install puts beside it: the user's data folder,
    // although the program's folder is writable.
    QDir().mkpath(prefix.path() + QStringLiteral("/share/ondari"));
    QFile catalogue(prefix.path() + QStringLiteral("/share/ondari/default.pls"));
    ASSERT_TRUE(catalogue.open(QIODevice::WriteOnly));
    catalogue.write("x\r\n");
    catalogue.close();
    EXPECT_EQ(installed_share_folder(bin), prefix.path() + QStringLiteral("/share/ondari/"));
    EXPECT_EQ(data_folder_for(bin), xdg.path() + QStringLiteral("/ondari/"));
    // A program folder not named bin is no install, whatever lies beside it.
    const QString other = prefix.path() + QStringLiteral("/tools");
    QDir().mkpath(other);
    EXPECT_EQ(data_folder_for(other), other + u'/');

    // ONDARI_HOME still decides over everything.
    QTemporaryDir home;
    ScopedEnv override_home("ONDARI_HOME", home.path().toUtf8());
    EXPECT_EQ(data_folder_for(bin), home.path() + u'/');
}
