/*
 * Reads and writes INI values in two layers. The calls that take a file name resolve it to a path,
 * hand over to ini_file and return the result. The SettingKey calls go through them with the
 * shared setting_link as the file, and their writes return nothing: a failure goes to a handler
 * that is told once.
 */
#include "shell/settings_file.h"

#include "app/app_paths.h"
#include "app/shared_values.h"
#include "core/numbers.h"
#include "platform/ini_file.h"

#include <QDir>

#include <algorithm>

namespace SettingsFile {

QString resolve_file_name(const QString& name)
{
    QString path = name;
    // Replaced before the separator test below, so a name that starts with the placeholder counts
    // as a full path and gets no data folder in front.
    path.replace(QStringLiteral("%tmpdir%"), QDir::tempPath(), Qt::CaseInsensitive);
    if (path.contains(u'/') || path.contains(u'\\'))
        return path;
    // A non-empty begin_link takes the place of the data folder. The name is appended without a
    // separator, so the folder text has to end with one.
    const QString folder = shared().begin_link.isEmpty() ? data_folder() : shared().begin_link;
    return folder + path;
}

QString read_text(const QString& file, const QString& section, const QString& key)
{
    return ini_file::read_text(resolve_file_name(file), section, key);
}

int read_integer(const QString& file, const QString& section, const QString& key)
{
    return ini_file::read_integer(resolve_file_name(file), section, key);
}

bool write_text(const QString& file, const QString& section, const QString& key, const QString& value)
{
    return ini_file::write_text(resolve_file_name(file), section, key, value);
}

bool write_integer(const QString& file, const QString& section, const QString& key, int value)
{
    return ini_file::write_integer(resolve_file_name(file), section, key, value);
}

QString read_text(const SettingKey& key)
{
    return read_text(shared().setting_link, QString::fromUtf8(key.section), QString::fromUtf8(key.key));
}

int read_integer(const SettingKey& key)
{
    return read_integer(shared().setting_link, QString::fromUtf8(key.section), QString::fromUtf8(key.key));
}

namespace {

struct FailureReport {
    std::function<void(const QString&)> handler;
    bool told = false;
};

FailureReport& failure_report()
{
    static FailureReport report;
    return report;
}

void note_write(bool written)
{
    if (!written)
        report_write_failure(shared().setting_link);
}

} // namespace

void report_write_failure(const QString& path)
{
    FailureReport& report = failure_report();
    if (report.told || !report.handler)
        return;
    // Set before the call, so a handler that itself causes a failed write does not come back here.
    // A failure with no handler set leaves the flag alone, and a later one can still be told.
    report.told = true;
    report.handler(path);
}

void write_text(const SettingKey& key, const QString& value)
{
    note_write(
        write_text(shared().setting_link, QString::fromUtf8(key.section), QString::fromUtf8(key.key), value));
}

void write_integer(const SettingKey& key, int value)
{
    note_write(
        write_integer(shared().setting_link, QString::fromUtf8(key.section), QString::fromUtf8(key.key), value));
}

std::optional<int> read_bounded(const SettingKey& key, int min, int max)
{
    const QString text = read_text(key);
    if (text.isEmpty())
        return std::nullopt;
    // With limits 0 and 255, a stored "300" comes back as 255. min must not exceed max, or
    // std::clamp is undefined.
    return std::clamp(parse_int_lenient(text), min, max);
}

void on_first_write_failure(std::function<void(const QString& path)> handler)
{
    failure_report() = {std::move(handler), false};
}

} // namespace SettingsFile
