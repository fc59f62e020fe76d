/*
 * Reads the headers of MP3 and ADTS frames and Ogg pages, and the title out of an Ogg comment
 * packet. format_for_extension picks the format, and read_header hands the bytes to the reader for
 * it, which yields the length of the whole frame or page and a key built from the fields that
 * identify the stream. A reader returns nothing both for bytes that are no header and for too few
 * bytes. No state is kept between calls.
 */
#include "recording/frame_scanner.h"

#include <array>

namespace frame_scanner {

namespace {

// kbit/s by bitrate index 1..14: MPEG-1 layers I, II, III, then MPEG-2/2.5 layer I,
// then MPEG-2/2.5 layers II and III.
constexpr std::array<std::array<int, 14>, 5> k_bitrates = {{
    {32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
    {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
    {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
    {32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
    {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
}};
// The lower versions derive from these: 44100 becomes 22050 for MPEG-2 and 11025 for MPEG-2.5.
constexpr std::array<int, 3> k_mpeg1_rates = {44100, 48000, 32000};

std::optional<FrameHeader> read_mp3(const unsigned char* p, std::size_t size)
{
    // The sync is eleven set bits: all of the first byte and the top three of the second.
    if (size < 4 || p[0] != 0xFF || (p[1] & 0xE0) != 0xE0)
        return std::nullopt;
    const int version = (p[1] >> 3) & 3; // 0: 2.5, 1: reserved, 2: 2, 3: 1
    const int layer = (p[1] >> 1) & 3;   // 1: III, 2: II, 3: I
    const int bitrate_index = p[2] >> 4;
    const int rate_index = (p[2] >> 2) & 3;
    // Free-format frames have no length in their header: not worth cutting on.
    if (version == 1 || layer == 0 || bitrate_index == 0 || bitrate_index == 15 || rate_index == 3)
        return std::nullopt;
    const bool mpeg1 = version == 3;
    int table = 0;
    // The layer bits count backwards, so for MPEG-1 layer I (3) gives table 0 and layer III (1)
    // gives table 2.
    if (mpeg1)
        table = 3 - layer;
    else
        table = layer == 3 ? 3 : 4;
    const long bitrate = k_bitrates[static_cast<std::size_t>(table)][static_cast<std::size_t>(bitrate_index - 1)] * 1000L;
    long rate = k_mpeg1_rates[static_cast<std::size_t>(rate_index)];
    if (version == 2)
        rate /= 2;
    else if (version == 0)
        rate /= 4;
    const int padding = (p[2] >> 1) & 1;
    long length = 0;
    if (layer == 3)
        length = (12 * bitrate / rate + padding) * 4;
    else if (layer == 1 && !mpeg1)
        length = 72 * bitrate / rate + padding;
    else
        length = 144 * bitrate / rate + padding;
    FrameHeader header;
    header.length = static_cast<std::size_t>(length);
    // Version, layer and sample rate make the key. The mask drops the checksum bit, and the
    // bitrate is left out, so frames of a variable bitrate stream still match.
    header.key = (static_cast<std::uint32_t>(p[1] & 0xFE) << 8) | static_cast<std::uint32_t>(rate_index);
    return header;
}

std::optional<FrameHeader> read_adts(const unsigned char* p, std::size_t size)
{
    // The mask demands twelve sync bits and a zero layer field, but lets the MPEG version and
    // checksum bits vary. An MP3 header has a non-zero layer and so fails here.
    if (size < 7 || p[0] != 0xFF || (p[1] & 0xF6) != 0xF0)
        return std::nullopt;
    const int rate_index = (p[2] >> 2) & 0xF;
    if (rate_index > 12)
        return std::nullopt;
    // A clear low bit means that a two-byte checksum follows the seven header bytes.
    const std::size_t header_bytes = (p[1] & 1) ? 7 : 9;
    // The 13-bit length is spread over three bytes and counts the header too: low bits 0, then
    // 0x2E and 0x60, give 46 * 8 + 3 = 371.
    const std::size_t length = (static_cast<std::size_t>(p[3] & 3) << 11) | (static_cast<std::size_t>(p[4]) << 3)
        | (static_cast<std::size_t>(p[5]) >> 5);
    if (length < header_bytes)
        return std::nullopt;
    FrameHeader header;
    header.length = length;
    const int profile = p[2] >> 6;
    const int channels = ((p[2] & 1) << 2) | (p[3] >> 6);
    header.key = static_cast<std::uint32_t>((profile << 8) | (rate_index << 4) | channels);
    return header;
}

std::optional<FrameHeader> read_ogg(const unsigned char* p, std::size_t size)
{
    if (size < 27 || p[0] != 'O' || p[1] != 'g' || p[2] != 'g' || p[3] != 'S' || p[4] != 0)
        return std::nullopt;
    // The segment table follows the 27 fixed bytes, one size byte per segment, and must be present
    // in full before the body can be summed.
    const std::size_t segments = p[26];
    if (size < 27 + segments)
        return std::nullopt;
    std::size_t body = 0;
    for (std::size_t i = 0; i < segments; ++i)
        body += p[27 + i];
    FrameHeader header;
    header.length = 27 + segments + body;
    header.begins_stream = (p[5] & 0x02) != 0;
    // Pages of one stream may come from any logical stream: all pages match.
    header.key = 0;
    return header;
}

// Does no bounds check: the caller must have made sure that four bytes are left at this offset.
std::uint32_t read_le32(const QByteArray& data, qsizetype at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(data.constData() + at);
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8)
        | (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

} // namespace

Format format_for_extension(const QString& extension)
{
    if (extension == QStringLiteral("mp3"))
        return Format::mp3;
    if (extension == QStringLiteral("aac"))
        return Format::adts;
    if (extension == QStringLiteral("ogg") || extension == QStringLiteral("opus"))
        return Format::ogg;
    // The comparison is exact, so "MP3" or ".mp3" also ends up as raw, for which read_header finds
    // no frames.
    return Format::raw;
}

std::optional<FrameHeader> read_header(Format format, const unsigned char* data, std::size_t size)
{
    switch (format) {
    case Format::mp3: return read_mp3(data, size);
    case Format::adts: return read_adts(data, size);
    case Format::ogg: return read_ogg(data, size);
    case Format::raw: break;
    }
    return std::nullopt;
}

std::size_t max_header_bytes(Format format)
{
    switch (format) {
    case Format::mp3: return 4;
    case Format::adts: return 7;
    // An Ogg header is longest with a full table of 255 segments, 282 bytes in all.
    case Format::ogg: return 27 + 255;
    case Format::raw: break;
    }
    return 0;
}

std::optional<QString> ogg_comment_title(const QByteArray& packet)
{
    qsizetype at = 0;
    if (packet.startsWith("\x03vorbis"))
        at = 7;
    else if (packet.startsWith("OpusTags"))
        at = 8;
    else
        return std::nullopt;
    // Lengths come from the packet itself, so each one is checked before the offset moves past it.
    // The test for negatives matters where qsizetype has 32 bits and a large length wraps.
    const auto fits = [&](qsizetype bytes) { return bytes >= 0 && at + bytes <= packet.size(); };
    if (!fits(4))
        return std::nullopt;
    const qsizetype vendor = read_le32(packet, at);
    at += 4;
    if (!fits(vendor))
        return std::nullopt;
    at += vendor;
    if (!fits(4))
        return std::nullopt;
    std::uint32_t count = read_le32(packet, at);
    at += 4;
    QString artist;
    QString title;
    // A count larger than the packet can hold ends the loop early, and whatever was found up to
    // there still counts.
    for (; count > 0 && fits(4); --count) {
        const qsizetype length = read_le32(packet, at);
        at += 4;
        if (!fits(length))
            break;
        const QByteArray comment = packet.mid(at, length);
        at += length;
        const qsizetype eq = comment.indexOf('=');
        if (eq < 0)
            continue;
        // Upper-casing makes "title" and "Title" match as well; of repeated fields the first
        // non-empty one wins.
        const QByteArray key = comment.first(eq).toUpper();
        if (key == "TITLE" && title.isEmpty())
            title = QString::fromUtf8(comment.sliced(eq + 1));
        else if (key == "ARTIST" && artist.isEmpty())
            artist = QString::fromUtf8(comment.sliced(eq + 1));
    }
    if (!artist.isEmpty() && !title.isEmpty())
        return artist + QStringLiteral(" - ") + title;
    if (artist.isEmpty() && title.isEmpty())
        return std::nullopt;
    return artist.isEmpty() ? title : artist;
}

} // namespace frame_scanner
