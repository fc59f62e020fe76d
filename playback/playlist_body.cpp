#include "playback/playlist_body.h"

#include "platform/codepage.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <map>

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
    if (h.startsWith("<asx") || ((h.startsWith("<?xml") || h.startsWith("<!--")) && h.contains("<asx")))
        return PlaylistKind::asx;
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

QString absolute(const QString& entry, const QString& base_url)
{
    const QUrl url = QUrl(base_url).resolved(QUrl(entry.trimmed()));
    const QString text = url.toString(QUrl::FullyEncoded);
    return is_stream_scheme(text) ? text : QString();
}

// Adds an entry once: a playlist may name the same mirror twice.
void add_entry(QStringList& out, const QString& url)
{
    if (!url.isEmpty() && !out.contains(url))
        out.append(url);
}

QStringList m3u_entries(const QString& text, const QString& base)
{
    QStringList out;
    for (const QString& raw : text.split(QRegularExpression(QStringLiteral("[\r\n]")), Qt::SkipEmptyParts)) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        add_entry(out, absolute(line, base));
    }
    return out;
}

QStringList pls_entries(const QString& text, const QString& base)
{
    static const QRegularExpression entry(QStringLiteral("^\\s*file(\\d+)\\s*=(.*)$"),
                                          QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    std::map<long long, QString> files;
    auto it = entry.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        const long long n = m.captured(1).toLongLong();
        const QString url = absolute(m.captured(2).trimmed(), base);
        if (!url.isEmpty() && !files.count(n))
            files.emplace(n, url);
    }
    QStringList out;
    for (const auto& [number, url] : files)
        add_entry(out, url);
    return out;
}

QString xml_unescape(QString s)
{
    s.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    s.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    s.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    s.replace(QStringLiteral("&apos;"), QStringLiteral("'"));
    s.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return s;
}

QStringList asx_entries(const QString& text, const QString& base)
{
    // <ref href="…"/> names a stream, <entryref href="…"/> another playlist; the
    // engine follows either.
    static const QRegularExpression ref(
        QStringLiteral("<\\s*(?:ref|entryref)\\b[^>]*?\\bhref\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList out;
    auto it = ref.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        QString value = m.captured(1);
        if (value.isEmpty())
            value = m.captured(2);
        if (value.isEmpty())
            value = m.captured(3);
        add_entry(out, absolute(xml_unescape(value), base));
    }
    return out;
}

QStringList xspf_entries(const QString& text, const QString& base)
{
    static const QRegularExpression location(QStringLiteral("<\\s*location\\s*>\\s*([^<]*?)\\s*<\\s*/\\s*location\\s*>"),
                                             QRegularExpression::CaseInsensitiveOption);
    QStringList out;
    auto it = location.globalMatch(text);
    while (it.hasNext())
        add_entry(out, absolute(xml_unescape(it.next().captured(1)), base));
    return out;
}

} // namespace

bool is_stream_scheme(const QString& url)
{
    const QString scheme = QUrl(url).scheme().toLower();
    return scheme == u"http" || scheme == u"https" || scheme == u"mms" || scheme == u"mmsh" || scheme == u"mmst";
}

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
    return vague_type(type) && head.size() < 512;
}

QStringList playlist_urls(PlaylistKind kind, const QByteArray& body, const QString& base_url)
{
    const QString text = decode_title_bytes(body);
    switch (kind) {
    case PlaylistKind::pls: return pls_entries(text, base_url);
    case PlaylistKind::m3u: return m3u_entries(text, base_url);
    case PlaylistKind::asx: return asx_entries(text, base_url);
    case PlaylistKind::xspf: return xspf_entries(text, base_url);
    case PlaylistKind::hls: return is_stream_scheme(base_url) ? QStringList{base_url} : QStringList{};
    case PlaylistKind::none: break;
    }
    return {};
}

QStringList stream_urls_from_text(const QString& text)
{
    QStringList out;
    qsizetype pos = 0;
    while (pos <= text.size()) {
        qsizetype end = pos;
        while (end < text.size() && text[end] != u'\r' && text[end] != u'\n')
            ++end;
        const QString line = text.mid(pos, end - pos).trimmed();
        pos = end + 1;
        if (line.isEmpty())
            continue;
        const bool clean = std::none_of(line.begin(), line.end(), [](QChar c) {
            return c.unicode() < 0x20 || c.unicode() == 0x7F || c.category() == QChar::Other_Control;
        });
        if (clean && !out.contains(line))
            out.append(line);
    }
    return out;
}
