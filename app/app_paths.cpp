#include "app/app_paths.h"

#include "app/shared_values.h"
#include "shell/settings_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace {

QString with_separator(const QString& folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

bool folder_is_writable(const QString& folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return false;
    // Permission bits do not tell about read-only mounts: try it.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".ondari-probe-XXXXXX")));
    return probe.open();
}

} // namespace

QString installed_share_folder(const QString& program_folder)
{
    if (program_folder.isEmpty())
        return {};
    // An install lays out prefix/bin/ondari beside prefix/share/ondari/default.pls.
    const QString share = QDir::cleanPath(program_folder + QStringLiteral("/../share/ondari"));
    if (QFileInfo(program_folder).fileName() != u"bin" || !QFileInfo::exists(share + QStringLiteral("/default.pls")))
        return {};
    return with_separator(share);
}

QString data_folder()
{
    return data_folder_for(QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString());
}

QString data_folder_for(const QString& program_folder)
{
    const QString override_folder = qEnvironmentVariable("ONDARI_HOME");
    if (!override_folder.isEmpty()) {
        QDir().mkpath(override_folder);
        return with_separator(QDir::cleanPath(QDir(override_folder).absolutePath()));
    }
    // An installed program shares its folder with other programs, writable or
    // not (an install into the home folder): its data go where the user's data go.
    if (installed_share_folder(program_folder).isEmpty() && folder_is_writable(program_folder))
        return with_separator(program_folder);
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    const QString folder = base + QStringLiteral("/ondari");
    QDir().mkpath(folder);
    return with_separator(folder);
}

void run_path_step()
{
    SharedValues& s = shared();
    s.begin_link = data_folder();
    s.pls_link = s.begin_link + QStringLiteral("default.pls");
    s.setting_link = s.begin_link + QStringLiteral("setting.ini");
    s.temp_link = with_separator(QDir::tempPath());
    s.temp_link_file = s.temp_link + QStringLiteral("ondari.tmp");
    // Only 0 and 1 mean anything to the sticking; any other number would leave the
    // list neither following nor free until the next check.
    const std::optional<int> stuck = SettingsFile::read_bounded(keys::k_stuck, 0, 1);
    s.prilip_true = stuck.value_or(0);
    if (stuck)
        SettingsFile::write_integer(keys::k_stuck, *stuck);
}
