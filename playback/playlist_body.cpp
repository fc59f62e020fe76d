/*
 * Recognises playlists by content type and leading bytes, and extracts the stream links they hold.
 * A caller can ask needs_more_for_sniffing whether enough bytes have arrived, have
 * classify_response pick the kind, then pass the whole body and that kind to playlist_urls. The
 * extractors there run their candidates through absolute, which yields an empty string for an
 * unusable link, and Entries, which drops empties and repeats. stream_urls_from_text is a separate
 * way in for text that LinkResolver has already decoded and cut up. Nothing is kept between calls
 * except the compiled patterns.
 */
#include "playback/playlist_body.h"

#include "platform/codepage.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <map>
#include <utility>

// Cuts parameters off before trimming, so "Audio/X-MpegURL ; charset=utf-8" becomes
// "audio/x-mpegurl"; the lists compared against it must therefore be in lower case.
QByteArray media_type(const QByteArray& content_type)
{
    QByteArray t = content_type;
    const qsizetype semi = t.indexOf(';');
    if (semi >= 0)
        t.truncate(semi);
    return t.trimmed().toLower();
}

namespace {

bool one_of(const QByteArray& value, std::initializer_list<const char*> list)
{
    for (const char* item : list)
        if (value == item)
            return true;
    return false;
}

// Looks at no more than the first 4096 bytes, so a marker further in goes unnoticed. The UTF-8
// byte order mark has to go first, since trimming does not remove it and it would defeat the
// startsWith tests in sniff.
QByteArray normalized_head(QByteArrayView head)
{
    QByteArray h = head.first(std::min<qsizetype>(head.size(), 4096)).toByteArray();
    if (h.startsWith("\xEF\xBB\xBF"))
        h.remove(0, 3);
    return h.trimmed().toLower();
}

PlaylistKind sniff(QByteArrayView head)
{
    const QByteArray h = normalized_head(head);
    if (h.startsWith("[playlist]"))
        return PlaylistKind::pls;
    if (h.startsWith("#extm3u"))
        return h.contains("#ext-x-") ? PlaylistKind::hls : PlaylistKind::m3u;
    // An XML prolog or a comment may precede the root element, so for those openings the tag is
    // searched for further in.
    if (h.startsWith("<asx") || ((h.startsWith("<?xml") || h.startsWith("<!--")) && h.contains("<asx")))
        return PlaylistKind::asx;
    // Needs "xspf" as well as the tag, because other XML formats may also use a playlist element.
    if ((h.startsWith("<?xml") || h.startsWith("<playlist")) && h.contains("<playlist") && h.contains("xspf"))
        return PlaylistKind::xspf;
    if (h.startsWith("http://") || h.startsWith("https://") || h.startsWith("mms://") || h.startsWith("mmsh://"))
        return PlaylistKind::m3u;
    return PlaylistKind::none;
}

bool vague_type(const QByteArray& type)
{
    // Types that some servers put on both playlists and audio.
    return type.isEmpty() || type.startsWith("text/") || one_of(type, {"application/octet-stream", "video/x-ms-asf",
        "application/xml", "application/x-unknown", "unknown/unknown"});
}

bool stream_scheme(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == u"http" || scheme == u"https" || scheme == u"mms" || scheme == u"mmsh" || scheme == u"mmst";
}

// `base` is parsed once per playlist: a long list made every line pay for it.
QString absolute(const QString& entry, const QUrl& base)
{
    const QUrl url = base.resolved(QUrl(entry.trimmed()));
    return stream_scheme(url) ? url.toString(QUrl::FullyEncoded) : QString();
}

// Calls `take` with every line of `text`, split at CR and at LF.
template <typename Take>
void for_each_line(const QString& text, Take take)
{
    qsizetype pos = 0;
    while (pos <= text.size()) {
        qsizetype end = pos;
        while (end < text.size() && text[end] != u'\r' && text[end] != u'\n')
            ++end;
        take(QStringView(text).sliced(pos, end - pos));
        pos = end + 1;
    }
}

// Keeps each entry once: a playlist may name the same mirror twice. The set keeps
// a hostile list of many thousand lines from costing a search of the list per line.
class Entries {
public:
    void add(const QString& url)
    {
        if (!url.isEmpty() && !seen_.contains(url)) {
            seen_.insert(url);
            list_.append(url);
        }
    }
    // Moves the list out but leaves the seen set filled, so this must be the last call on the
    // object.
    QStringList take() { return std::move(list_); }

private:
    QSet<QString> seen_;
    QStringList list_;
};

QStringList m3u_entries(const QString& text, const QUrl& base)
{
    Entries out;
    for_each_line(text, [&](QStringView raw) {
        const QStringView line = raw.trimmed();
        if (!line.isEmpty() && !line.startsWith(u'#'))
            out.add(absolute(line.toString(), base));
    });
    return out.take();
}

QStringList pls_entries(const QString& text, const QUrl& base)
{
    static const QRegularExpression entry(QStringLiteral("^\\s*file(\\d+)\\s*=(.*)$"),
                                          QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    // Ordered by entry number, not by place in the file: File10 follows File9 even if it is
    // written first. The first usable link for a number wins; an unusable one does not occupy the
    // number.
    std::map<long long, QString> files;
    auto it = entry.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        const long long n = m.captured(1).toLongLong();
        const QString url = absolute(m.captured(2).trimmed(), base);
        if (!url.isEmpty() && !files.count(n))
            files.emplace(n, url);
    }
    Entries out;
    for (const auto& [number, url] : files)
        out.add(url);
    return out.take();
}

QString xml_unescape(QString s)
{
    s.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    s.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    s.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    s.replace(QStringLiteral("&apos;"), QStringLiteral("'"));
    // Must come last: "&amp;lt;" stands for the text "&lt;", and replacing the ampersand earlier
    // would turn it into "<".
    s.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return s;
}

QStringList asx_entries(const QString& text, const QUrl& base)
{
    // <ref href="…"/> names a stream, <entryref href="…"/> another playlist; the
    // engine follows either.
    static const QRegularExpression ref(
        QStringLiteral("<\\s*(?:ref|entryref)\\b[^>]*?\\bhref\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))"),
        QRegularExpression::CaseInsensitiveOption);
    Entries out;
    auto it = ref.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        // The pattern has one group each for a double-quoted, single-quoted and bare value. At
        // most one of them takes part in a match and the others read as empty, hence the
        // fallbacks.
        QString value = m.captured(1);
        if (value.isEmpty())
            value = m.captured(2);
        if (value.isEmpty())
            value = m.captured(3);
        out.add(absolute(xml_unescape(value), base));
    }
    return out.take();
}

QStringList xspf_entries(const QString& text, const QUrl& base)
{
    static const QRegularExpression location(QStringLiteral("<\\s*location\\s*>\\s*([^<]*?)\\s*<\\s*/\\s*location\\s*>"),
                                             QRegularExpression::CaseInsensitiveOption);
    Entries out;
    auto it = location.globalMatch(text);
    while (it.hasNext())
        out.add(absolute(xml_unescape(it.next().captured(1)), base));
    return out.take();
}

} // namespace

// A relative path or a "#" line has no scheme and gives false.
bool is_stream_scheme(const QString& url)
{
    return stream_scheme(QUrl(url));
}

// A specific type settles the kind by itself, except that the M3U types also cover HLS and need a
// look at the head. The content is sniffed only for a vague or absent type; any other type gives
// none, even if the body looks like a playlist.
PlaylistKind classify_response(const QByteArray& content_type, QByteArrayView head)
{
    const QByteArray type = media_type(content_type);
    if (one_of(type, {"audio/x-scpls", "audio/scpls", "application/pls+xml", "application/pls"}))
        return PlaylistKind::pls;
    if (one_of(type, {"audio/x-mpegurl", "audio/mpegurl", "application/x-mpegurl", "application/vnd.apple.mpegurl",
                      "audio/x-mpequrl", "application/mpegurl"}))
        return normalized_head(head).contains("#ext-x-") ? PlaylistKind::hls : PlaylistKind::m3u;
    if (one_of(type, {"video/x-ms-asx", "audio/x-ms-asx", "video/x-ms-wax", "audio/x-ms-wax", "video/x-ms-wvx",
                      "audio/x-ms-wvx"}))
        return PlaylistKind::asx;
    if (type == "application/xspf+xml")
        return PlaylistKind::xspf;
    if (!vague_type(type))
        return PlaylistKind::none;
    return sniff(head);
}

bool needs_more_for_sniffing(const QByteArray& content_type, QByteArrayView head)
{
    const QByteArray type = media_type(content_type);
    if (one_of(type, {"audio/x-mpegurl", "audio/mpegurl", "application/x-mpegurl", "application/vnd.apple.mpegurl",
                      "audio/x-mpequrl", "application/mpegurl"}))
        return false; // the caller reads such a body whole anyway
    // From 512 bytes on, sniffing goes ahead with what is there.
    return vague_type(type) && head.size() < 512;
}

QStringList playlist_urls(PlaylistKind kind, const QByteArray& body, const QString& base_url)
{
    const QString text = decode_title_bytes(body);
    const QUrl base(base_url);
    switch (kind) {
    case PlaylistKind::pls: return pls_entries(text, base);
    case PlaylistKind::m3u: return m3u_entries(text, base);
    case PlaylistKind::asx: return asx_entries(text, base);
    case PlaylistKind::xspf: return xspf_entries(text, base);
    // An HLS body lists segments or variants rather than stations, so the playlist's own address
    // is the one result.
    case PlaylistKind::hls: return is_stream_scheme(base_url) ? QStringList{base_url} : QStringList{};
    case PlaylistKind::none: break;
    }
    return {};
}

QStringList stream_urls_from_text(const QString& text)
{
    Entries out;
    for_each_line(text, [&](QStringView raw) {
        const QStringView line = raw.trimmed();
        // Tested after trimming, so a tab at the end of a line does no harm, while one inside it
        // drops the whole line.
        const bool clean = std::none_of(line.begin(), line.end(), [](QChar c) {
            return c.unicode() < 0x20 || c.unicode() == 0x7F || c.category() == QChar::Other_Control;
        });
        if (!line.isEmpty() && clean)
            out.add(line.toString());
    });
    return out.take();
}
