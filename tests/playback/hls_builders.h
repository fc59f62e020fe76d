/*
 * Builds media bytes from the inside out: each function returns a finished QByteArray for the
 * caller to wrap or append. The integer writers be and synchsafe sit beneath the rest. Joined ID3
 * frames go into tag, whose result can ride in a PES or an emsg; ADTS audio passes through pes and
 * packets beside program_tables, while mp4_init goes before mp4_fragment. Nothing is remembered
 * between calls, so values that two pieces share, such as the PID, track or ID3 version, are the
 * caller's to match.
 */
#pragma once

// Small writers of what segmented stations send, for tests of the readers: ID3 tags,
// ADTS frames, MPEG-TS packets and fragmented-MP4 boxes. Each writes the plain form
// and lets a test spoil one field.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace hls_build {

// Big-endian, keeping the low `bytes` bytes and dropping higher ones. A zero with a large width
// doubles as filler for reserved fields, as in be(0, 68).
inline QByteArray be(std::uint64_t v, int bytes)
{
    QByteArray out;
    // Wider than the value: the leading bytes are zero (a shift past 63 is undefined).
    for (int i = bytes - 1; i >= 0; --i)
        out.append(static_cast<char>(i < 8 ? (v >> (8 * i)) & 0xFF : 0));
    return out;
}

// Seven bits per byte, so no size byte has its top bit set: 200 becomes 00 00 01 48. Bits above
// the 28th are lost.
inline QByteArray synchsafe(std::uint32_t v)
{
    QByteArray out;
    for (int i = 3; i >= 0; --i)
        out.append(static_cast<char>((v >> (7 * i)) & 0x7F));
    return out;
}

// A version 2.3 or 2.4 frame (sizes plain or synchsafe).
inline QByteArray frame(const char* id, const QByteArray& data, int version = 4)
{
    // The size counts the data without the ten-byte frame header. For 200 bytes version 4 writes
    // 00 00 01 48 and version 3 writes 00 00 00 C8; the two forms agree only below 128.
    return QByteArray(id) + (version == 4 ? synchsafe(static_cast<std::uint32_t>(data.size()))
                                          : be(static_cast<std::uint64_t>(data.size()), 4))
           + QByteArray(2, '\0') + data;
}

inline QByteArray text(const char* id, const QString& value, int encoding = 3, int version = 4)
{
    QByteArray data(1, static_cast<char>(encoding));
    // The encoding byte is written as given, and a value outside 0 to 2 gets UTF-8 text. Encoding
    // 1 is little-endian UTF-16 behind a byte order mark, 2 is big-endian without one. No
    // terminator is added.
    switch (encoding) {
    case 0: data += value.toLatin1(); break;
    case 1:
        data += QByteArray("\xFF\xFE", 2);
        for (const QChar c : value)
            data += QByteArray(1, static_cast<char>(c.unicode() & 0xFF)) + QByteArray(1, static_cast<char>(c.unicode() >> 8));
        break;
    case 2:
        for (const QChar c : value)
            data += QByteArray(1, static_cast<char>(c.unicode() >> 8)) + QByteArray(1, static_cast<char>(c.unicode() & 0xFF));
        break;
    default: data += value.toUtf8(); break;
    }
    return frame(id, data, version);
}

// The NUL ends the PRIV owner name; the eight bytes after it are the timestamp.
inline QByteArray priv_timestamp(std::uint64_t ticks, int version = 4)
{
    return frame("PRIV", QByteArray("com.apple.streaming.transportStreamTimestamp") + QByteArray(1, '\0') + be(ticks, 8),
                 version);
}

// The size covers frames and padding but not the ten-byte tag header. `version` marks the header
// alone, so the frames must already be built for the same version.
inline QByteArray tag(const QByteArray& frames, int version = 4, int padding = 0)
{
    return QByteArray("ID3") + QByteArray(1, static_cast<char>(version)) + QByteArray(2, '\0')
           + synchsafe(static_cast<std::uint32_t>(frames.size() + padding)) + frames + QByteArray(padding, '\0');
}

// ADTS frames of AAC-LC, 44.1 kHz, stereo, each `payload` bytes of a pattern that
// starts at `seed` (so that the frames of two streams differ).
inline QByteArray adts_frames(int count, int payload = 200, int seed = 0)
{
    QByteArray out;
    for (int i = 0; i < count; ++i) {
        // The 13-bit length includes the seven header bytes and is split over three of them: 207
        // gives 0, 0x19, and 7 in the top bits of the next. A payload above 8184 bytes would not
        // fit.
        const int length = 7 + payload;
        const char header[7] = {static_cast<char>(0xFF), static_cast<char>(0xF1), static_cast<char>((1 << 6) | (4 << 2)),
                                static_cast<char>((2 << 6) | ((length >> 11) & 3)), static_cast<char>((length >> 3) & 0xFF),
                                static_cast<char>(((length & 7) << 5) | 0x1F), static_cast<char>(0xFC)};
        out.append(header, 7);
        // The mask keeps payload bytes below 0x80, so no 0xFF can imitate a sync word. Seeds that
        // differ by a multiple of 128 give identical frames.
        for (int j = 0; j < payload; ++j)
            out.append(static_cast<char>((seed + i * 7 + j) & 0x7F));
    }
    return out;
}

// ---- MPEG-TS ----

constexpr int audio_pid = 0x101;
constexpr int id3_pid = 0x102;

inline QByteArray pes(int stream_id, std::int64_t pts, const QByteArray& payload, int length_field = -1)
{
    QByteArray header = QByteArray("\0\0\1", 3) + QByteArray(1, static_cast<char>(stream_id));
    // Counts what follows the field: three flag and length bytes, five of PTS, then the payload.
    // Larger sizes are capped at 0xFFFF; a non-negative length_field replaces the count, so 0 can
    // be written too.
    const int length = length_field >= 0 ? length_field : std::min(0xFFFF, static_cast<int>(payload.size() + 8));
    header += be(static_cast<std::uint64_t>(length), 2);
    header += QByteArray("\x80\x80\x05", 3);
    // The 33-bit PTS is split 3, 15 and 15 bits, each part closed by a marker bit of 1: 90000
    // becomes 21 00 05 BF 21.
    const std::uint64_t p = static_cast<std::uint64_t>(pts);
    header += static_cast<char>(0x21 | ((p >> 29) & 0x0E));
    header += be(((p >> 14) & 0xFFFE) | 1, 2);
    header += be(((p << 1) & 0xFFFE) | 1, 2);
    return header + payload;
}

// The packets of one PES (or section) on a PID, padded with adaptation stuffing.
inline QByteArray packets(int pid, const QByteArray& payload, bool section = false)
{
    QByteArray out;
    // A section needs a pointer field before it; zero means it starts at the next byte.
    QByteArray rest = section ? QByteArray(1, '\0') + payload : payload;
    bool first = true;
    int counter = 0;
    // An empty payload still yields one packet, made of stuffing. The continuity counter restarts
    // at 0 on each call.
    while (!rest.isEmpty() || first) {
        QByteArray p(1, 0x47);
        p += static_cast<char>((first ? 0x40 : 0) | ((pid >> 8) & 0x1F));
        p += static_cast<char>(pid & 0xFF);
        const int room = 184;
        const QByteArray take = rest.left(room);
        rest.remove(0, take.size());
        if (take.size() < room) {
            // Stuffing fills the packet to 188 bytes. With 16 bytes left it is 168: a length byte
            // of 167, a flags byte and 166 of 0xFF. A single byte of stuffing is just a zero
            // length.
            const int stuffing = room - take.size();
            p += static_cast<char>(0x30 | (counter & 0x0F));
            p += static_cast<char>(stuffing - 1);
            if (stuffing > 1)
                p += QByteArray(1, '\0') + QByteArray(stuffing - 2, static_cast<char>(0xFF));
        } else {
            p += static_cast<char>(0x10 | (counter & 0x0F));
        }
        p += take;
        out += p;
        first = false;
        ++counter;
    }
    return out;
}

// The PAT sends program 1 to PID 0x1000, where the PMT lists audio and ID3. The PMT's 13 is nine
// fixed bytes plus the four of the CRC, giving 23 with both streams. Both CRC fields are zero.
inline QByteArray program_tables(int audio_type = 0x0F)
{
    QByteArray pat = QByteArray("\x00\xB0\x0D\x00\x01\xC1\x00\x00", 8) + be(1, 2) + be(0xE000 | 0x1000, 2) + be(0, 4);
    QByteArray streams = QByteArray(1, static_cast<char>(audio_type)) + be(0xE000 | audio_pid, 2) + be(0xF000, 2);
    streams += QByteArray(1, 0x15) + be(0xE000 | id3_pid, 2) + be(0xF000, 2);
    QByteArray pmt = QByteArray(1, 0x02) + be(0xB000 | static_cast<std::uint64_t>(13 + streams.size()), 2)
                     + QByteArray("\x00\x01\xC1\x00\x00", 5) + be(0xE000 | audio_pid, 2) + be(0xF000, 2) + streams
                     + be(0, 4);
    return packets(0, pat, true) + packets(0x1000, pmt, true);
}

// ---- fragmented MP4 ----

inline QByteArray box(const char* type, const QByteArray& body)
{
    return be(static_cast<std::uint64_t>(8 + body.size()), 4) + QByteArray(type) + body;
}

// `flags` is a 24-bit field; higher bits are dropped.
inline QByteArray full_box(const char* type, int version, std::uint32_t flags, const QByteArray& body)
{
    return box(type, QByteArray(1, static_cast<char>(version)) + be(flags, 3) + body);
}

// An init section of one AAC-LC track (44.1 kHz stereo) with the timescale given.
inline QByteArray mp4_init(std::uint32_t timescale = 44100, std::uint32_t track = 1)
{
    const QByteArray asc("\x12\x10", 2); // AAC-LC, 44100, two channels
    // Descriptor lengths take one byte each, which holds while every body stays under 128 bytes;
    // here they are 2, 17 and 22.
    const QByteArray dsi = QByteArray(1, 0x05) + QByteArray(1, static_cast<char>(asc.size())) + asc;
    const QByteArray dcd = QByteArray(1, 0x04) + QByteArray(1, static_cast<char>(13 + dsi.size()))
                           + QByteArray(1, 0x40) + QByteArray(1, 0x15) + QByteArray(11, '\0') + dsi;
    const QByteArray esd = QByteArray(1, 0x03) + QByteArray(1, static_cast<char>(3 + dcd.size())) + be(1, 2)
                           + QByteArray(1, '\0') + dcd;
    const QByteArray mp4a = box("mp4a", QByteArray(6, '\0') + be(1, 2) + QByteArray(8, '\0') + be(2, 2) + be(16, 2)
                                            + QByteArray(4, '\0') + be(44100u << 16, 4) + full_box("esds", 0, 0, esd));
    const QByteArray stbl = box("stbl", full_box("stsd", 0, 0, be(1, 4) + mp4a));
    const QByteArray mdia = box("mdia", full_box("mdhd", 0, 0, be(0, 8) + be(timescale, 4) + be(0, 8))
                                            + full_box("hdlr", 0, 0, be(0, 4) + QByteArray("soun") + QByteArray(13, '\0'))
                                            + box("minf", stbl));
    const QByteArray trak = box("trak", full_box("tkhd", 0, 3, be(0, 8) + be(track, 4) + be(0, 68)) + mdia);
    // Fragments carry no sample durations, so this default of 1024 ticks applies to each sample,
    // whatever the timescale.
    const QByteArray mvex = box("mvex", full_box("trex", 0, 0, be(track, 4) + be(1, 4) + be(1024, 4) + be(0, 8)));
    return box("ftyp", QByteArray("iso6") + be(0, 4)) + box("moov", trak + mvex);
}

// One fragment: raw AAC frames of `payload` bytes each, 1024 ticks apart from `time`.
inline QByteArray mp4_fragment(std::uint64_t time, int count, int payload = 200, int seed = 0, std::uint32_t track = 1)
{
    QByteArray samples, sizes;
    for (int i = 0; i < count; ++i) {
        for (int j = 0; j < payload; ++j)
            samples.append(static_cast<char>((seed + i * 7 + j) & 0x7F));
        sizes += be(static_cast<std::uint64_t>(payload), 4);
    }
    // The data offset runs from the start of the moof to the first sample, past the eight-byte
    // mdat header. The field's width is fixed, so a trial moof with offset 0 has the final size:
    // two samples make 96 bytes, hence 104.
    auto moof_with = [&](std::int32_t data_offset) {
        const QByteArray tfhd = full_box("tfhd", 0, 0x020000, be(track, 4));
        const QByteArray tfdt = full_box("tfdt", 1, 0, be(time, 8));
        const QByteArray trun = full_box("trun", 0, 0x000201, be(static_cast<std::uint64_t>(count), 4)
                                                                   + be(static_cast<std::uint32_t>(data_offset), 4) + sizes);
        return box("moof", full_box("mfhd", 0, 0, be(1, 4)) + box("traf", tfhd + tfdt + trun));
    };
    const QByteArray probe = moof_with(0);
    return moof_with(static_cast<std::int32_t>(probe.size() + 8)) + box("mdat", samples);
}

// Version 1 puts the numbers before the strings and gives an absolute 64-bit time. The second NUL
// is an empty value string.
inline QByteArray emsg_v1(std::uint32_t timescale, std::uint64_t time, const QByteArray& message,
                          const char* scheme = "https://aomedia.org/emsg/ID3")
{
    return full_box("emsg", 1, 0, be(timescale, 4) + be(time, 8) + be(0, 4) + be(1, 4) + QByteArray(scheme)
                                      + QByteArray(1, '\0') + QByteArray(1, '\0') + message);
}

// Version 0 puts the strings first, and its 32-bit time is a delta from the segment's start.
inline QByteArray emsg_v0(std::uint32_t timescale, std::uint32_t delta, const QByteArray& message)
{
    return full_box("emsg", 0, 0, QByteArray("https://aomedia.org/emsg/ID3") + QByteArray(1, '\0') + QByteArray(1, '\0')
                                      + be(timescale, 4) + be(delta, 4) + be(0, 4) + be(1, 4) + message);
}

} // namespace hls_build
