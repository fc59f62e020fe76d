#pragma once

#include <QString>

#include <optional>

// The track title carried by a metadata text such as
// StreamTitle='Artist - Song';StreamUrl='';. Only the first quoted value after the
// first "=" counts; no "=" or no closing quote means there is no title.
std::optional<QString> title_from_meta(const QString& text);

// Titles end up in file names: the characters that cannot stand there become "_".
QString clean_title(QString title);

// The metadata text for a stream that names its track in fields of its own (Vorbis
// comments, ID3 frames) instead of ICY blocks. Not in the ICY form: comments need no
// quotes, and a title such as "Don't Stop" would end at its apostrophe there. With
// both parts known they are kept apart, so that neither is guessed from a dash
// later. Empty when neither part is known.
QString meta_from_comments(const QString& artist, const QString& title);

// The artist and the song of a track.
struct TitleParts {
    QString artist;
    QString song;
};

// The artist and the song a metadata text names each in its own field; nullopt
// when it names only a whole title.
std::optional<TitleParts> title_parts_from_tag(const QString& text);

// The artist and the song of a stream title "Artist - Song", split at the first
// " - " and trimmed; the whole title is the song when there is no " - " in it.
// Tags and the desktop's player controls read a title the same way.
TitleParts split_stream_title(const QString& title);

// The title a metadata text names, whichever way it came: comments as they are, an
// ICY text by the rule of title_from_meta.
std::optional<QString> title_from_tag(const QString& text);

// Control characters (line breaks, tabs and the like) become spaces: a title is one
// line of text wherever it is shown or used.
QString flatten_title(QString title);
