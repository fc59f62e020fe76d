#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

// An INI text in the manner of the classic profile functions: sections and keys are
// found without regard to case, the first match wins, a value is replaced in place,
// a missing key goes to the end of its section and a missing section to the end of
// the text. Lines the program does not understand are kept as they are.
class IniText {
public:
    static IniText from_bytes(const QByteArray& cp1251_bytes);
    QByteArray to_bytes() const; // Windows-1251, every line ended by CR LF

    std::optional<QString> value(const QString& section, const QString& key) const;

    // A line break in the value would start a new line and so smuggle in keys or
    // sections: the value is cut at its first CR or LF.
    void set_value(const QString& section, const QString& key, const QString& value);

    // Whether set_value(section, key, value) would leave the text as it is.
    bool holds(const QString& section, const QString& key, const QString& value) const;

    const QStringList& lines() const { return lines_; }

private:
    qsizetype find_section(const QString& section) const;
    qsizetype section_end(qsizetype header) const; // index after the section's last line
    // The first line of `key` in the section whose header is at `header`, or -1.
    qsizetype key_line(qsizetype header, const QString& key) const;

    QStringList lines_;
    // Folded section name → its first header line; made at the first look-up.
    mutable std::optional<QHash<QString, qsizetype>> headers_;
};

// One profile access each, as if the file were opened, read or written and closed:
// a file read before is kept parsed and read again only when it changed on disk
// (its time, size or inode), so another program's edit is seen by the next read.
// Writes go to a file beside the target that then replaces it, so a crash or a full
// disk leaves either the old file or the new one, never a torn one; a write that
// changes nothing does not touch the file. Failures are silent and return false.
namespace ini_file {

// At most this many characters of a value are returned.
inline constexpr int k_max_value_length = 2047;

QString read_text(const QString& path, const QString& section, const QString& key);
int read_integer(const QString& path, const QString& section, const QString& key);
bool write_text(const QString& path, const QString& section, const QString& key, const QString& value);
bool write_integer(const QString& path, const QString& section, const QString& key, int value);

} // namespace ini_file
