#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>

#include <optional>

// The ID3v2.4 tag that goes at the head of a recorded MP3 or AAC file: the title
// and artist from the stream's title (split at " - "), the station as the album,
// and the day of the recording. Ogg files keep the stream's own comments.
QByteArray render_record_tag(const std::optional<QString>& stream_title, const QString& station, const QDate& day);

// Whether files of this extension take that tag.
bool takes_record_tag(const QString& extension);
