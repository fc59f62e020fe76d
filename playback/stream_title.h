#pragma once

#include <QString>

#include <optional>

// The track title carried by a metadata text such as
// StreamTitle='Artist - Song';StreamUrl='';. Only the first quoted value after the
// first "=" counts; no "=" or no closing quote means there is no title.
std::optional<QString> title_from_meta(const QString& text);

// Titles end up in file names: the characters that cannot stand there become "_".
QString clean_title(QString title);

// The metadata text for a stream that names its track in Vorbis comments instead of
// ICY blocks, in the ICY form so that everything above treats both alike.
// Empty when neither part is known.
QString meta_from_comments(const QString& artist, const QString& title);
