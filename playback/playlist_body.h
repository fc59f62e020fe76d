#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The engine follows a stream link that answers with a playlist instead of audio:
// it opens the first stream named in it.
enum class PlaylistKind { none, pls, m3u, hls, asx, xspf };

// The media type of a Content-Type header: lower case, without parameters.
QByteArray media_type(const QByteArray& content_type);

// What a response holds, judged from its Content-Type and the first bytes of its
// body. An audio type is never sniffed; a vague or missing one is.
PlaylistKind classify_response(const QByteArray& content_type, QByteArrayView head);

// True when the head is long enough for classify_response to decide (a vague type
// needs some bytes to look at).
bool needs_more_for_sniffing(const QByteArray& content_type, QByteArrayView head);

// The first stream link of a playlist body, made absolute against the address the
// body came from. Only http, https and mms links count: a body from the network
// must never point the player at a local file or some other scheme.
QString first_playlist_url(PlaylistKind kind, const QByteArray& body, const QString& base_url);

// Schemes a stream may be opened with.
bool is_stream_scheme(const QString& url);

// The URL the engine opens from the text it is handed (a playlist block may carry
// line breaks and further lines): the first non-empty line, trimmed. Empty, meaning
// refused, when that line holds a control character: a CR or LF inside a request
// line would let a playlist inject HTTP headers.
QString stream_url_from_text(const QString& text);
