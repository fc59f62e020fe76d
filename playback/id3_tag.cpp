/*
 * Reads the track names and the start time out of an ID3v2 tag, versions 2.2 to 2.4, whose bytes
 * may be cut short. parse checks the header through tag_length, undoes the unsynchronisation and
 * walks the frames, handing text frames and PRIV frames to one reader each; both write into the
 * same Tag. Text goes through decode_text, which cuts at the terminator and picks the character
 * set. meta_text then turns a filled Tag into the player's metadata text. The byte helpers check
 * no bounds, so their callers make sure of the length first.
 */
#include "playback/id3_tag.h"

#include "playback/stream_title.h"

#include <algorithm>

namespace id3 {

namespace {

// The cast keeps bytes from 0x80 up positive where char is signed; shifts and comparisons here
// rely on that.
std::uint8_t byte_at(QByteArrayView b, qsizetype i)
{
    return static_cast<std::uint8_t>(b[i]);
}

// The caller guarantees that `count` bytes lie at `at`; a count above 4 would push the first bytes
// out of the result.
std::uint32_t big_endian(QByteArrayView b, qsizetype at, int count)
{
    std::uint32_t v = 0;
    for (int i = 0; i < count; ++i)
        v = (v << 8) | byte_at(b, at + i);
    return v;
}

// Seven bits a byte; nullopt when a byte has its top bit set.
std::optional<std::uint32_t> synchsafe(QByteArrayView b, qsizetype at)
{
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        const std::uint8_t c = byte_at(b, at + i);
        if (c & 0x80)
            return std::nullopt;
        // The bytes 00 00 02 01 give 2 * 128 + 1 = 257.
        v = (v << 7) | c;
    }
    return v;
}

// Undoes the unsynchronisation scheme: every 0xFF 0x00 pair loses its 0x00.
QByteArray resync(QByteArrayView b)
{
    QByteArray out;
    out.reserve(b.size());
    for (qsizetype i = 0; i < b.size(); ++i) {
        out.append(b[i]);
        // The byte after a dropped zero is not looked at as part of a pair, so FF 00 00 becomes FF
        // 00 and loses one zero, not two.
        if (byte_at(b, i) == 0xFF && i + 1 < b.size() && b[i + 1] == '\0')
            ++i;
    }
    return out;
}

bool is_frame_id_char(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Where a field of `encoding` that starts at `from` ends (its terminator or the end).
qsizetype field_end(int encoding, QByteArrayView b, qsizetype from)
{
    if (encoding == 1 || encoding == 2) {
        // Steps by whole units: in the little-endian bytes 41 00 00 01 the two zeros in the middle
        // belong to different characters and end nothing.
        for (qsizetype i = from; i + 1 < b.size(); i += 2)
            if (b[i] == '\0' && b[i + 1] == '\0')
                return i;
        return b.size();
    }
    const qsizetype nul = b.sliced(from).indexOf('\0');
    return nul < 0 ? b.size() : from + nul;
}

qsizetype terminator_bytes(int encoding)
{
    return encoding == 1 || encoding == 2 ? 2 : 1;
}

// Well-formed UTF-8 with at least one character beyond ASCII.
bool valid_utf8_beyond_ascii(QByteArrayView b)
{
    // Plain ASCII leaves this false: it reads the same either way, so decode_text has no reason to
    // leave Latin-1 for it.
    bool beyond = false;
    for (qsizetype i = 0; i < b.size();) {
        const std::uint8_t c = byte_at(b, i);
        int follow = 0;
        char32_t min = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            follow = 1;
            min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            follow = 2;
            min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            follow = 3;
            min = 0x10000;
        } else {
            return false;
        }
        // The last continuation byte is at i + follow, so that index must lie inside the view.
        if (i + follow >= b.size())
            return false;
        // The mask keeps the lead byte's payload: five bits for one following byte, four for two,
        // three for three. D0 96 gives 0x10, then 0x10 << 6 | 0x16 = 0x416.
        char32_t v = c & (0x3F >> follow);
        for (int k = 1; k <= follow; ++k) {
            const std::uint8_t n = byte_at(b, i + k);
            if ((n & 0xC0) != 0x80)
                return false;
            v = (v << 6) | (n & 0x3F);
        }
        // Refuses overlong forms (C0 80 would give 0, below 0x80), values past Unicode's end and
        // surrogates.
        if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
            return false;
        beyond = true;
        i += 1 + follow;
    }
    return beyond;
}

// An odd last byte is dropped, since the loop takes whole units only.
QString utf16(QByteArrayView b, bool big)
{
    QString out;
    out.reserve(b.size() / 2);
    for (qsizetype i = 0; i + 1 < b.size(); i += 2) {
        const char16_t u = big ? static_cast<char16_t>(byte_at(b, i) << 8 | byte_at(b, i + 1))
                               : static_cast<char16_t>(byte_at(b, i + 1) << 8 | byte_at(b, i));
        out.append(QChar(u));
    }
    // A surrogate half without its partner is no character.
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out[i];
        if (c.isHighSurrogate() && i + 1 < out.size() && out[i + 1].isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            out[i] = QChar::ReplacementCharacter;
    }
    return out;
}

const QByteArray k_timestamp_owner = QByteArrayLiteral("com.apple.streaming.transportStreamTimestamp");

// TXXX descriptions that carry a whole "Artist - Title", as some encoders write
// instead of (or beside) the title frames.
bool names_stream_title(const QString& description)
{
    // Compared with a lower-cased description, so a name added here must be in lower case.
    static const char* const names[] = {"streamtitle", "title", "icy-title", "now playing", "nowplaying"};
    const QString d = description.trimmed().toLower();
    return std::any_of(std::begin(names), std::end(names), [&](const char* n) { return d == QLatin1String(n); });
}

void read_text_frame(QByteArrayView id, QByteArrayView data, Tag& tag)
{
    if (data.isEmpty())
        return;
    const int encoding = byte_at(data, 0);
    if (encoding > 3)
        return;
    QByteArrayView body = data.sliced(1);
    if (id == "TXXX" || id == "TXX") {
        const qsizetype end = field_end(encoding, body, 0);
        const QString description = decode_text(encoding, body.first(end));
        // A description without a terminator ends at the body's end; the clamp then leaves an
        // empty value instead of slicing past it.
        const qsizetype value_at = std::min(body.size(), end + terminator_bytes(encoding));
        if (!names_stream_title(description))
            return;
        QString value = decode_text(encoding, body.sliced(value_at).first(
                                                  std::min<qsizetype>(body.size() - value_at, k_max_text_bytes)));
        // Some copy the station's ICY text as it is.
        if (value.startsWith(QLatin1String("StreamTitle="))) {
            const std::optional<QString> icy = title_from_meta(value);
            // When no title comes out of the ICY text the value becomes empty, so the raw text is
            // not shown and a later TXXX frame can still fill the field.
            value = icy.value_or(QString());
        }
        if (tag.stream_title.isEmpty())
            tag.stream_title = value.trimmed();
        return;
    }
    body = body.first(std::min<qsizetype>(body.size(), k_max_text_bytes));
    const QString text = decode_text(encoding, body).trimmed();
    // The first non-empty frame of each kind wins; repeats are ignored.
    if ((id == "TIT2" || id == "TT2") && tag.title.isEmpty())
        tag.title = text;
    else if ((id == "TPE1" || id == "TP1") && tag.artist.isEmpty())
        tag.artist = text;
}

void read_priv_frame(QByteArrayView data, Tag& tag)
{
    // The frame is an owner name, a NUL and the owner's own data; another owner's data is left
    // alone.
    const qsizetype nul = data.indexOf('\0');
    if (nul < 0 || data.first(nul) != k_timestamp_owner)
        return;
    const QByteArrayView stamp = data.sliced(nul + 1);
    if (stamp.size() < 8)
        return;
    const std::uint64_t v = (std::uint64_t{big_endian(stamp, 0, 4)} << 32) | big_endian(stamp, 4, 4);
    // Only the low 33 bits count, the width of an MPEG-TS clock, which wraps after about 26.5
    // hours at 90 kHz. Unlike the titles, a later stamp replaces an earlier one.
    tag.timestamp = static_cast<std::int64_t>(v & ((std::uint64_t{1} << 33) - 1));
}

} // namespace

std::optional<std::int64_t> tag_length(QByteArrayView head)
{
    if (head.size() < static_cast<qsizetype>(k_header_bytes) || !head.startsWith("ID3"))
        return std::nullopt;
    const std::uint8_t major = byte_at(head, 3);
    if (major < 2 || major > 4 || byte_at(head, 4) == 0xFF)
        return std::nullopt;
    const std::optional<std::uint32_t> size = synchsafe(head, 6);
    if (!size)
        return std::nullopt;
    const bool footer = major == 4 && (byte_at(head, 5) & 0x10);
    // The size field leaves out the header and the footer: a field of 257 means 267 bytes, or 277
    // with a 2.4 footer.
    return static_cast<std::int64_t>(k_header_bytes) + *size + (footer ? 10 : 0);
}

QString decode_text(int encoding, QByteArrayView bytes)
{
    bytes = bytes.first(field_end(encoding, bytes, 0));
    switch (encoding) {
    case 0:
        // Text that is really Latin-1 seldom passes this test: a lone E9 before a space lacks its
        // continuation bytes and falls through to Latin-1.
        if (valid_utf8_beyond_ascii(bytes))
            return QString::fromUtf8(bytes);
        return QString::fromLatin1(bytes);
    case 1:
        if (bytes.size() >= 2 && byte_at(bytes, 0) == 0xFE && byte_at(bytes, 1) == 0xFF)
            return utf16(bytes.sliced(2), true);
        if (bytes.size() >= 2 && byte_at(bytes, 0) == 0xFF && byte_at(bytes, 1) == 0xFE)
            return utf16(bytes.sliced(2), false);
        // No mark, against the rule: the writers that forget it are little-endian.
        return utf16(bytes, false);
    case 2:
        return utf16(bytes, true);
    case 3:
        return QString::fromUtf8(bytes);
    default:
        return {};
    }
}

std::optional<Tag> parse(QByteArrayView bytes)
{
    const std::optional<std::int64_t> length = tag_length(bytes);
    if (!length)
        return std::nullopt;
    const int major = byte_at(bytes, 3);
    const std::uint8_t flags = byte_at(bytes, 5);
    // The nearest of three ends counts: the claimed one without the footer, the bytes at hand, and
    // the parsing limit. None is below k_header_bytes, because tag_length has already asked for a
    // full header, so the slice below has no negative length.
    const std::int64_t body_end = std::min<std::int64_t>(
        {*length - ((major == 4 && (flags & 0x10)) ? 10 : 0), bytes.size(),
         static_cast<std::int64_t>(k_header_bytes + k_max_parsed_bytes)});
    QByteArrayView body = bytes.sliced(k_header_bytes, static_cast<qsizetype>(body_end) - k_header_bytes);
    // Version 2.2 compressed tags have no defined scheme: nothing in them is read.
    if (major == 2 && (flags & 0x40))
        return Tag{};
    // Declared out here because `body` becomes a view of it and is read until the end of the loop.
    QByteArray resynced;
    const bool whole_unsynced = (flags & 0x80) != 0;
    // Before 2.4 the scheme covers the frame headers too, and frame sizes count the restored
    // bytes, so it is undone before the walk. In 2.4 sizes count the bytes as stored, so each
    // frame is cut out first and restored on its own below.
    if (whole_unsynced && major < 4) {
        resynced = resync(body);
        body = resynced;
    }
    qsizetype at = 0;
    if (major >= 3 && (flags & 0x40) && body.size() >= 4) {
        // The extended header: its size excludes itself in 2.3, includes itself in 2.4.
        const std::uint32_t ext = major == 3 ? big_endian(body, 0, 4) + 4 : synchsafe(body, 0).value_or(0);
        // A size past the end moves to the end, and the loop then finds no frame. A stored size of
        // 6 skips 10 bytes in 2.3 but 6 in 2.4.
        at = ext > static_cast<std::uint32_t>(body.size()) ? body.size() : static_cast<qsizetype>(ext);
    }
    Tag tag;
    const qsizetype id_bytes = major == 2 ? 3 : 4;
    const qsizetype frame_header = major == 2 ? 6 : 10;
    while (at + frame_header <= body.size()) {
        const QByteArrayView id = body.sliced(at, id_bytes);
        if (!std::all_of(id.begin(), id.end(), is_frame_id_char))
            break; // padding, or garbage
        std::uint32_t size = 0;
        if (major == 2)
            size = big_endian(body, at + 3, 3);
        else if (major == 3)
            size = big_endian(body, at + 4, 4);
        else
            size = synchsafe(body, at + 4).value_or(0xFFFFFFFFu);
        const std::uint8_t format = major == 2 ? 0 : byte_at(body, at + 9);
        at += frame_header;
        if (size > static_cast<std::uint32_t>(body.size() - at))
            break; // a size that reaches past the tag: nothing after it can be trusted
        QByteArrayView data = body.sliced(at, size);
        // Moves on before the frame is looked into, so that each `continue` below lands on the
        // next frame header.
        at += size;
        QByteArray frame_resynced;
        if (major == 3) {
            if (format & 0xC0) // compressed or encrypted
                continue;
            // A grouping byte stands before the content and would otherwise be read as the text
            // encoding.
            if (format & 0x20)
                data = data.sliced(std::min<qsizetype>(1, data.size()));
        } else if (major == 4) {
            if (format & 0x0C) // compressed or encrypted
                continue;
            if (format & 0x40)
                data = data.sliced(std::min<qsizetype>(1, data.size()));
            // The four bytes of the data length indicator come after the grouping byte, so the
            // order of these two cuts matters.
            if (format & 0x01)
                data = data.sliced(std::min<qsizetype>(4, data.size()));
            if ((format & 0x02) || whole_unsynced) {
                frame_resynced = resync(data);
                data = frame_resynced;
            }
        }
        // Covers the three-letter names of 2.2 as well; read_text_frame ignores the T frames it
        // does not know.
        if (id.startsWith('T'))
            read_text_frame(id, data, tag);
        else if (id == "PRIV")
            read_priv_frame(data, tag);
    }
    // A tag without a known frame still gives a Tag, an empty one; nullopt is kept for a missing
    // or bad header.
    return tag;
}

QByteArray meta_text(const Tag& tag)
{
    // The proper title frames win over a TXXX title. That one goes in as the title with no artist,
    // as it already holds both in one text.
    if (!tag.title.isEmpty() || !tag.artist.isEmpty())
        return meta_from_comments(tag.artist, tag.title).toUtf8();
    if (!tag.stream_title.isEmpty())
        return meta_from_comments(QString(), tag.stream_title).toUtf8();
    return {};
}

} // namespace id3
