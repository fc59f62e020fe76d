#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>

// The pure rules that turn a recording's station, title and stream type into file
// names and the texts the record manager shows. Nothing here touches the disk
// except `unused_file_path`, which only looks.
namespace record_names {

// "D.M.Y.h.m.s": two-digit day, month, hour, minute, second and the year.
QString stamp(const QDateTime& when);

// "(stamp)", the name of a file whose track has no title.
QString stamped_base(const QDateTime& when);

// The extension for a stream's Content-Type ("audio/mpeg" → "mp3"); empty when the
// type says nothing about the audio.
QString extension_for_type(const QByteArray& content_type);

// The extension from the link's text after its last "." ("ogg" exactly, else
// "mp3"), for a stream whose type says nothing.
QString extension_for_link(const QString& link);

// Whether an answer with this type can be recorded: text pages and playlists are
// never written into a record file.
bool is_recordable_type(const QByteArray& content_type);

// A part of a file name made harmless: path separators, NUL and control characters
// become "_", names made of dots or ending in dots or spaces are made plain. An
// empty text stays empty.
QString safe_part(const QString& text);

// folder/station-base.ext with the parts made safe and the whole name cut to 255
// bytes (UTF-8) on a character boundary, keeping the extension.
QString file_path(const QString& folder, const QString& station, const QString& base, const QString& extension);

// file_path, with "(stamp)" appended to the base while a file of that name exists
// (a folder of that name does not count).
QString unused_file_path(const QString& folder, const QString& station, QString base, const QString& extension,
                         const QDateTime& when);

// "h:m:s" without leading zeros.
QString track_time(int seconds);

// "%1 Кб" with the byte count in KiB, halves to the even neighbour.
QString size_text(std::int64_t bytes);

} // namespace record_names
