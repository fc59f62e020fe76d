#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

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

// The stream links of a playlist body in its order, each once, made absolute
// against the address the body came from. Only http, https and mms links count: a
// body from the network must never point the player at a local file or some other
// scheme.
QStringList playlist_urls(PlaylistKind kind, const QByteArray& body, const QString& base_url);

// Schemes a stream may be opened with.
bool is_stream_scheme(const QString& url);

// The links the engine tries, in order, from the text it is handed (a playlist
// block may list mirrors on further lines): every non-empty line, trimmed, each
// once. A line holding a control character is left out: a CR or LF inside a
// request line would let a playlist inject HTTP headers.
QStringList stream_urls_from_text(const QString& text);
