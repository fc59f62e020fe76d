#include "platform/trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// A trashed file lies in "files" under the trash folder: "Trash" in the user's data
// folder, or ".Trash-<uid>" / ".Trash/<uid>" at the top of another volume.
bool inside_a_trash(const QString& trashed)
{
    const QDir files = QFileInfo(trashed).absoluteDir();
    if (files.dirName() != u"files")
        return false;
    QDir trash = files;
    if (!trash.cdUp())
        return false;
    const QString name = trash.dirName();
    if (name == u"Trash" || name.startsWith(QStringLiteral(".Trash-")))
        return true;
    return trash.cdUp() && trash.dirName() == u".Trash";
}

} // namespace

bool move_to_trash(const QString& path)
{
    // Without the user's data folder Qt cannot find the home trash; it then "moves"
    // the file into a folder named files under the current directory and reports
    // success. The folder is made first, and an odd destination is undone.
    const QString data_home = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!data_home.isEmpty())
        QDir().mkpath(data_home);
    QString trashed;
    if (!QFile::moveToTrash(path, &trashed))
        return false;
    if (inside_a_trash(trashed))
        return true;
    QFile::rename(trashed, path);
    return false;
}
