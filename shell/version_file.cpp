/*
 * Cuts the server's text at its first three ">" and compares the version field with the program's
 * own; the fields are stored untrimmed.
 */
#include "shell/version_file.h"

#include "platform/codepage.h"

std::optional<VersionFile> parse_version_file(QByteArrayView body)
{
    const QString text = decode_cp1251(body);
    const auto first = text.indexOf(QLatin1Char('>'));
    if (first < 0)
        return std::nullopt;
    const auto second = text.indexOf(QLatin1Char('>'), first + 1);
    if (second < 0)
        return std::nullopt;
    const auto third = text.indexOf(QLatin1Char('>'), second + 1);
    if (third < 0)
        return std::nullopt;
    VersionFile file;
    file.size = text.left(first);
    // For "900>3.1>x>new" the marks are at 3 and 7, so this takes 3 characters from index 4:
    // "3.1".
    file.version = text.mid(first + 1, second - first - 1);
    file.link = text.mid(second + 1, third - second - 1);
    file.notes = text.mid(third + 1);
    return file;
}

bool names_other_version(const VersionFile& file, const QString& own)
{
    // Any difference counts, so an older version is reported too.
    return file.version.trimmed() != own.trimmed();
}
