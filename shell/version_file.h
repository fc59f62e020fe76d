#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

// The update server's version file, "ver_ondari_3.txt": four fields cut at ">" —
// size in kilobytes, version, download link, and what is new (the rest of the
// body, further ">" and line breaks included).
struct VersionFile {
    static constexpr const char* k_file_name = "ver_ondari_3.txt";

    QString size;
    QString version;
    QString link;
    QString notes;
};

// The body as Windows-1251 text cut into its fields; nothing when it holds fewer
// than three ">".
std::optional<VersionFile> parse_version_file(QByteArrayView body);

// Whether the file names a version other than `own`. White space around the
// version does not count: a file saved with a line break after the version must not
// announce the program's own version every half hour.
bool names_other_version(const VersionFile& file, const QString& own);
