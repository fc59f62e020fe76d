/*
 * Parses the text of an HLS playlist and picks from a master playlist the one address to play for
 * sound. parse_playlist goes through the lines once: tags set up state, and the next address line
 * uses it up as a variant or a segment. choose_audio then works on the finished result and needs
 * no other state. Neither function reports errors; unusable input shows as missing entries or an
 * empty string.
 */
#include "playback/hls_playlist.h"

#include <QUrl>

#include <algorithm>
#include <limits>

namespace hls {

namespace {

// Resolves an entry against the playlist's own address: seg1.ts in /live/list.m3u8 becomes
// /live/seg1.ts on the same host. Anything that does not end up as http or https gives an empty
// string, which callers treat as no entry.
QString absolute(QStringView entry, const QUrl& base)
{
    const QUrl url = base.resolved(QUrl(entry.trimmed().toString()));
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        return {};
    return url.toString(QUrl::FullyEncoded);
}

// The value of NAME=VALUE or NAME="VALUE" in an attribute list.
QString attribute(QStringView list, QStringView name)
{
    qsizetype at = 0;
    while (at < list.size()) {
        const qsizetype eq = list.indexOf(u'=', at);
        if (eq < 0)
            return {};
        const QStringView key = list.sliced(at, eq - at).trimmed();
        qsizetype end = eq + 1;
        QString value;
        if (end < list.size() && list[end] == u'"') {
            // Commas inside quotes belong to the value, as in CODECS="mp4a.40.2,ac-3". Without a
            // closing quote the rest of the list is taken.
            const qsizetype close = list.indexOf(u'"', end + 1);
            const qsizetype stop = close < 0 ? list.size() : close;
            value = list.sliced(end + 1, stop - end - 1).toString();
            end = close < 0 ? list.size() : close + 1;
            const qsizetype comma = list.indexOf(u',', end);
            end = comma < 0 ? list.size() : comma;
        } else {
            const qsizetype comma = list.indexOf(u',', end);
            const qsizetype stop = comma < 0 ? list.size() : comma;
            value = list.sliced(end, stop - end).trimmed().toString();
            end = stop;
        }
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
        at = end + 1;
    }
    // A missing attribute and an empty one look the same to the caller.
    return {};
}

bool has_video(const QString& codecs)
{
    static const char* const video[] = {"avc1", "avc3", "hvc1", "hev1", "av01", "vp09", "vp08", "mp4v", "dvh1", "dvhe"};
    for (const QString& c : codecs.split(u',')) {
        const QString name = c.trimmed().toLower();
        // Compared by prefix, because a codec name carries its profile after a dot, as in
        // avc1.64001f. An empty list counts as having no video, so choose_audio tests for that
        // separately.
        if (std::any_of(std::begin(video), std::end(video), [&](const char* v) { return name.startsWith(QLatin1String(v)); }))
            return true;
    }
    return false;
}

} // namespace

Playlist parse_playlist(QByteArrayView text, const QString& base_url)
{
    Playlist p;
    const QUrl base(base_url);
    const QString body = QString::fromUtf8(text);
    std::int64_t sequence = 0;
    bool counted = false; // a segment line was numbered
    double duration = 0;
    bool discontinuity = false;
    bool pending_variant = false;
    Variant variant;
    QString init_url;
    qsizetype at = 0;
    while (at < body.size()) {
        qsizetype eol = body.indexOf(u'\n', at);
        if (eol < 0)
            eol = body.size();
        // Trimming also removes the carriage return of CRLF line ends.
        const QStringView line = QStringView(body).sliced(at, eol - at).trimmed();
        at = eol + 1;
        if (line.isEmpty())
            continue;
        // At the limit, reading stops and the entries gathered so far are kept. Audio renditions
        // are not counted.
        if (p.variants.size() + p.segments.size() >= k_max_entries)
            break;
        if (line.startsWith(u'#')) {
            if (line.startsWith(u"#EXT-X-STREAM-INF:")) {
                const QStringView list = line.sliced(18);
                p.master = true;
                pending_variant = true;
                variant = Variant{};
                // A missing or unreadable bandwidth becomes 0, which ranks lowest in choose_audio.
                variant.bandwidth = attribute(list, u"BANDWIDTH").toLongLong();
                variant.codecs = attribute(list, u"CODECS");
                variant.audio_group = attribute(list, u"AUDIO");
            } else if (line.startsWith(u"#EXT-X-MEDIA:")) {
                const QStringView list = line.sliced(13);
                p.master = true;
                // A rendition without an address of its own is skipped, since there is nothing
                // separate to fetch.
                const QString uri = attribute(list, u"URI");
                if (attribute(list, u"TYPE").compare(u"AUDIO", Qt::CaseInsensitive) == 0 && !uri.isEmpty()) {
                    const QString url = absolute(uri, base);
                    if (!url.isEmpty())
                        p.audio.push_back({url, attribute(list, u"GROUP-ID"),
                                           attribute(list, u"DEFAULT").compare(u"YES", Qt::CaseInsensitive) == 0});
                }
            } else if (line.startsWith(u"#EXTINF:")) {
                const QStringView v = line.sliced(8);
                const qsizetype comma = v.indexOf(u',');
                // The title after the comma is cut off, so "9.6,News" gives 9.6; a number that
                // cannot be read gives 0.
                duration = std::clamp((comma < 0 ? v : v.first(comma)).toDouble(), 0.0, 86400.0);
            } else if (line.startsWith(u"#EXT-X-TARGETDURATION:")) {
                p.target_duration = std::clamp(line.sliced(22).toDouble(), 0.0, 3600.0);
            } else if (line.startsWith(u"#EXT-X-MEDIA-SEQUENCE:")) {
                // It numbers the first segment: one that comes after a segment would
                // number segments again that are already numbered. Room is left for
                // every entry after it.
                if (!counted)
                    sequence = std::clamp<qlonglong>(line.sliced(22).toLongLong(), 0,
                                                     std::numeric_limits<std::int64_t>::max() - k_max_entries);
            } else if (line == u"#EXT-X-DISCONTINUITY") {
                discontinuity = true;
            } else if (line == u"#EXT-X-ENDLIST") {
                p.ended = true;
            } else if (line.startsWith(u"#EXT-X-MAP:")) {
                const QString uri = attribute(line.sliced(11), u"URI");
                // Stays in force for all following segments until the next such tag, unlike
                // duration and discontinuity, which are reset after each segment.
                init_url = uri.isEmpty() ? QString() : absolute(uri, base);
                if (!attribute(line.sliced(11), u"BYTERANGE").isEmpty())
                    p.needs_other_reader = true;
            } else if (line.startsWith(u"#EXT-X-KEY:")) {
                const QString method = attribute(line.sliced(11), u"METHOD");
                // Method NONE means the segments are not encrypted. Once set, needs_other_reader
                // holds for the whole playlist.
                if (!method.isEmpty() && method.compare(u"NONE", Qt::CaseInsensitive) != 0)
                    p.needs_other_reader = true;
            } else if (line.startsWith(u"#EXT-X-BYTERANGE:")) {
                p.needs_other_reader = true;
            }
            continue;
        }
        const QString url = absolute(line, base);
        if (pending_variant) {
            // Cleared even when the address is unusable; otherwise the next address would be taken
            // for this variant.
            pending_variant = false;
            if (!url.isEmpty()) {
                variant.url = url;
                p.variants.push_back(variant);
            }
            continue;
        }
        if (p.master)
            continue;
        if (!url.isEmpty())
            p.segments.push_back({sequence, url, duration, discontinuity, init_url});
        // An entry with an unusable address still uses up its number: starting at 100, a bad
        // second entry leaves segments 100 and 102. Numbers thus stay tied to positions in the
        // playlist.
        ++sequence;
        counted = true;
        duration = 0;
        discontinuity = false;
    }
    // A master tag may come after lines already taken as segments, so these are dropped at the
    // end.
    if (p.master)
        p.segments.clear();
    return p;
}

QString choose_audio(const Playlist& master)
{
    // The default rendition of a group (any group when `group` is empty), else its first.
    auto rendition_of = [&](const QString& group) -> const AudioRendition* {
        // The first match stands until a default one replaces it; later defaults no longer do.
        const AudioRendition* found = nullptr;
        for (const AudioRendition& a : master.audio)
            if ((group.isEmpty() || a.group == group) && (!found || (a.is_default && !found->is_default)))
                found = &a;
        return found;
    };
    // Sound-only variants come first, the highest bandwidth winning: of 64000, 128000 and an
    // 800000 one with avc1, the 128000 one is taken. On a tie the earlier one stays.
    const Variant* best = nullptr;
    for (const Variant& v : master.variants)
        if (!v.codecs.isEmpty() && !has_video(v.codecs) && (!best || v.bandwidth > best->bandwidth))
            best = &v;
    if (best) {
        // Its audio may be listed apart from it, as a rendition of its group.
        const AudioRendition* a = best->audio_group.isEmpty() ? nullptr : rendition_of(best->audio_group);
        return a ? a->url : best->url;
    }
    // Reached when no variant is known to be sound only, which includes variants that list no
    // codecs.
    if (const AudioRendition* a = rendition_of({}))
        return a->url;
    for (const Variant& v : master.variants)
        if (!best || v.bandwidth < best->bandwidth)
            best = &v;
    // The last resort is the variant with the lowest bandwidth, 800000 before 2000000, to load as
    // little as possible besides the sound. Without variants the result is empty.
    return best ? best->url : QString();
}

} // namespace hls
