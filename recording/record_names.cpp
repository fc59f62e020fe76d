/*
 * Makes the file names and the display texts of a recording: stamps, extensions, paths, times and
 * sizes. file_path joins station and base, cleans the result with safe_part and shortens it with
 * cut_to_bytes; unused_file_path calls it again with a changed base while a file has that name. No
 * state is kept, and only unused_file_path looks at the disk.
 */
#include "recording/record_names.h"

#include "core/numbers.h"
#include "core/text_format.h"
#include "playback/playlist_body.h"

#include <QDir>
#include <QFileInfo>

namespace record_names {

namespace {

// Covers the whole name with its extension, in bytes: a Cyrillic letter takes two of them.
constexpr qsizetype k_max_name_bytes = 255;

// Cuts `text` so that it takes at most `bytes` bytes of UTF-8, never inside a
// character (nor between the halves of a surrogate pair).
QString cut_to_bytes(const QString& text, qsizetype bytes)
{
    qsizetype used = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        const qsizetype length = pair ? 2 : 1;
        const qsizetype size = text.mid(i, length).toUtf8().size();
        // With 5 bytes allowed, three Cyrillic letters stop at two, since the third would make 6.
        // A limit of zero or less gives an empty text.
        if (used + size > bytes)
            break;
        used += size;
        i += length;
    }
    return text.first(i);
}

} // namespace

QString stamp(const QDateTime& when)
{
    return time_stamp(QStringLiteral("D.M.Y.h.m.s"), when);
}

QString stamped_base(const QDateTime& when)
{
    return fill_pattern(QStringLiteral("%2(%1)"), {stamp(when), QString()});
}

QString extension_for_type(const QByteArray& content_type)
{
    const QByteArray type = media_type(content_type);
    if (type == "audio/mpeg" || type == "audio/mp3" || type == "audio/mpeg3" || type == "audio/x-mpeg")
        return QStringLiteral("mp3");
    if (type == "audio/aac" || type == "audio/aacp" || type == "audio/x-aac")
        return QStringLiteral("aac");
    // The codec is a parameter, so the full header is searched. This has to come before the Ogg
    // test, or "audio/ogg; codecs=opus" would be answered with "ogg".
    if (type == "audio/opus" || content_type.toLower().contains("codecs=opus")
        || content_type.toLower().contains("codecs=\"opus\""))
        return QStringLiteral("opus");
    if (type == "application/ogg" || type == "audio/ogg" || type == "audio/x-ogg" || type == "audio/vorbis")
        return QStringLiteral("ogg");
    if (type == "audio/flac" || type == "audio/x-flac")
        return QStringLiteral("flac");
    // Empty tells the caller that the type decides no extension.
    return {};
}

QString extension_for_link(const QString& link)
{
    const qsizetype dot = link.lastIndexOf(u'.');
    const QString tail = dot < 0 ? QString() : link.sliced(dot + 1);
    // Only the exact ending "ogg" counts; any other link, even one without a dot, gives "mp3".
    return tail == QStringLiteral("ogg") ? QStringLiteral("ogg") : QStringLiteral("mp3");
}

bool is_recordable_type(const QByteArray& content_type)
{
    const QByteArray type = media_type(content_type);
    if (type.startsWith("text/"))
        return false;
    // A playlist names streams; its text is no recording.
    for (const char* playlist : {"application/vnd.apple.mpegurl", "application/x-mpegurl", "audio/mpegurl",
                                 "audio/x-mpegurl", "audio/x-scpls", "application/pls+xml", "video/x-ms-asf",
                                 "application/xspf+xml", "application/json", "application/xml"}) {
        if (type == playlist)
            return false;
    }
    // Types are refused by list, so an unfamiliar one counts as recordable.
    return true;
}

QString safe_part(const QString& text)
{
    // Characters are replaced one for one. At the end only the last one needs to change: "a.."
    // becomes "a._", which no longer ends in a dot.
    QString part = text;
    for (QChar& c : part) {
        const char16_t u = c.unicode();
        if (u == u'/' || u == u'\\' || u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0))
            c = u'_';
    }
    // A name that ends in dots or spaces cannot be kept as it stands on every file
    // system, and "." or ".." would name a folder.
    while (!part.isEmpty() && (part.back() == u'.' || part.back() == u' '))
        part.back() = u'_';
    return part;
}

QString file_path(const QString& folder, const QString& station, const QString& base, const QString& extension)
{
    const QString suffix = QStringLiteral(".") + safe_part(extension);
    QString name = safe_part(fill_pattern(QStringLiteral("%1-%2"), {station, base}));
    // The suffix is taken off the limit first, so a long title never costs the file its extension:
    // ".mp3" leaves 251 bytes.
    name = cut_to_bytes(name, k_max_name_bytes - suffix.toUtf8().size());
    // The cut can leave a dot or a space at the end again. Its replacement is also one byte, so
    // the name still fits.
    name = safe_part(name);
    QString dir = folder;
    if (!dir.isEmpty() && !dir.endsWith(u'/'))
        dir += u'/';
    return dir + name + suffix;
}

QString unused_file_path(const QString& folder, const QString& station, QString base, const QString& extension,
                         const QDateTime& when)
{
    QString path = file_path(folder, station, base, extension);
    // A name cut at the byte limit would stop growing: after a few rounds the
    // stamp goes on a shortened base instead.
    for (int round = 0; QFileInfo(path).isFile(); ++round) {
        // The stamp is the same in every round, so the name changes only by growing. Once the base
        // is cut to 32 characters, rounds can repeat one name; from round 8 the number tells them
        // apart.
        base = fill_pattern(QStringLiteral("%2(%1)"), {stamp(when), round < 4 ? base : base.left(32)});
        if (round >= 8)
            base += QString::number(round);
        path = file_path(folder, station, base, extension);
    }
    return path;
}

QString track_time(int seconds)
{
    // The hours come first although they are the third argument, and nothing is padded: 3725
    // seconds give "1:2:5".
    return fill_pattern(QStringLiteral("%3:%1:%2"), {QString::number((seconds / 60) % 60),
                                                     QString::number(seconds % 60),
                                                     QString::number(seconds / 60 / 60)});
}

QString size_text(std::int64_t bytes)
{
    // Dividing as double keeps the fraction for the rounding. RecordManagerWindow compares
    // reported sizes with the text for 0 to see that audio flows again.
    return fill_pattern(QStringLiteral("%1 Кб"), {QString::number(round_half_even(static_cast<double>(bytes) / 1024.0))});
}

} // namespace record_names
