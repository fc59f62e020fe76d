// A response the engine follows instead of playing it: whatever the server sends,
// the link taken from it must be one the engine may open (http, https or mms),
// never a local file or another scheme, and never a line with a control character.
//
// Input: one byte n, then n bytes of Content-Type, then the body.

#include "fuzz_support.h"
#include "playback/playlist_body.h"
#include "platform/codepage.h"

#include <QUrl>

namespace {

constexpr PlaylistKind k_kinds[] = {PlaylistKind::none, PlaylistKind::pls, PlaylistKind::m3u,
                                    PlaylistKind::hls, PlaylistKind::asx, PlaylistKind::xspf};

bool has_control(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::size_t type_size = std::min<std::size_t>(data[0], size - 1);
    const QByteArray content_type = fuzz_bytes(data + 1, type_size);
    const QByteArray body = fuzz_bytes(data + 1 + type_size, size - 1 - type_size);

    const QByteArray type = media_type(content_type);
    FUZZ_CHECK(!type.contains(';') && type == type.trimmed() && type == type.toLower());

    const PlaylistKind kind = classify_response(content_type, body);
    // Judging by a longer head never changes a decision the short one was sure of.
    if (!needs_more_for_sniffing(content_type, body.first(std::min<qsizetype>(body.size(), 16))))
        FUZZ_CHECK(classify_response(content_type, body.first(std::min<qsizetype>(body.size(), 16))) == kind
                   || kind == PlaylistKind::hls);

    const QString base = QStringLiteral("http://127.0.0.1:8000/radio/list");
    for (const PlaylistKind k : k_kinds) {
        const QStringList urls = playlist_urls(k, body, base);
        FUZZ_CHECK(urls.isEmpty() || k != PlaylistKind::none);
        FUZZ_CHECK(QStringList(urls).removeDuplicates() == 0);
        for (const QString& url : urls) {
            FUZZ_CHECK(is_stream_scheme(url));
            FUZZ_CHECK(!has_control(url));
            // The engine opens what stream_urls_from_text makes of it: the same text.
            FUZZ_CHECK(stream_urls_from_text(url) == QStringList{url});
        }
    }

    for (const QString& line : stream_urls_from_text(decode_title_bytes(body)))
        FUZZ_CHECK(!line.isEmpty() && line == line.trimmed() && !has_control(line));
    return 0;
}
