#pragma once

#include "shell/settings_keys.h"

#include <QString>

#include <functional>
#include <optional>

// The four profile operations on an INI file. Every call behaves as if it opened,
// accessed and closed the file: a value written anywhere, by any program, is seen by
// the next read (the parsed file is kept only while the file stays unchanged).
namespace SettingsFile {

// A bare file name (no folder part) means the file in the data folder, never the
// current directory. "%tmpdir%" stands for the temporary folder.
QString resolve_file_name(const QString& name);

QString read_text(const QString& file, const QString& section, const QString& key);
int read_integer(const QString& file, const QString& section, const QString& key);
// False when the file could not be written (most callers may ignore it).
bool write_text(const QString& file, const QString& section, const QString& key, const QString& value);
bool write_integer(const QString& file, const QString& section, const QString& key, int value);

// The same on setting.ini (the shared value setting_link).
QString read_text(const SettingKey& key);
int read_integer(const SettingKey& key);
void write_text(const SettingKey& key, const QString& value);
void write_integer(const SettingKey& key, int value);

// A whole number kept as text, read leniently and brought into [min, max]: a damaged
// or hand-edited value must not reach the windows or the sound as it stands, and
// whatever the caller uses should be what it writes back. Nothing when the key is
// missing or empty, so the caller's default applies.
std::optional<int> read_bounded(const SettingKey& key, int min, int max);

// Called, with the file's path, at the first write to setting.ini (or another file
// reported below) that fails in this run and never again: a read-only folder fails
// every write, and one word to the user is enough. Setting a handler starts a new run.
void on_first_write_failure(std::function<void(const QString& path)> handler);
// A write the program made on its own, not at the user's request, failed.
void report_write_failure(const QString& path);

} // namespace SettingsFile
