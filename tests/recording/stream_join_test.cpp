#include "recording/stream_join.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using frame_scanner::Format;
using stream_join::Join;
using Kind = Join::Kind;

// Compressed audio looks like noise: the frames' bodies are noise here too (with
// no 0xFF byte, so no header hides in them), different for every frame.
QByteArray noise(int seed, int length)
{
    QByteArray body(length, '\0');
    std::uint32_t state = 2654435761u * static_cast<std::uint32_t>(seed + 1);
    for (char& c : body) {
        state = state * 1664525u + 1013904223u;
        c = static_cast<char>((state >> 17) & 0x7F);
    }
    return body;
}

// MPEG-1 layer III 128 kbit/s 44.1 kHz frames (417 bytes), or ADTS frames of
// 180 to 220 bytes, or plain bytes.
QByteArray frame(Format format, int number)
{
    if (format == Format::mp3) {
        QByteArray f = noise(number, 417);
        f[0] = static_cast<char>(0xFF);
        f[1] = static_cast<char>(0xFB);
        f[2] = static_cast<char>(0x90);
        f[3] = 0x00;
        return f;
    }
    if (format == Format::adts) {
        const int length = 180 + number % 41;
        QByteArray f = noise(number, length);
        const unsigned char header[7] = {0xFF, 0xF1, 0x50, static_cast<unsigned char>(0x80 | ((length >> 11) & 3)),
                                         static_cast<unsigned char>((length >> 3) & 0xFF),
                                         static_cast<unsigned char>(((length & 7) << 5) | 0x1F), 0xFC};
        for (int i = 0; i < 7; ++i)
            f[i] = static_cast<char>(header[i]);
        return f;
    }
    return noise(number, 300);
}

// A stream of frames and where each begins.
struct Stream {
    QByteArray bytes;
    std::vector<qsizetype> starts;
    qsizetype frame_start(int index) const { return starts[static_cast<std::size_t>(index)]; }
    // The first frame start at or after `at`.
    qsizetype next_frame(qsizetype at) const
    {
        for (const qsizetype s : starts) {
            if (s >= at)
                return s;
        }
        return bytes.size();
    }
};

Stream frames(Format format, int count)
{
    Stream s;
    for (int i = 0; i < count; ++i) {
        s.starts.push_back(s.bytes.size());
        s.bytes += frame(format, i);
    }
    return s;
}

constexpr std::size_t k_window = 24 * 1024;

} // namespace

TEST(StreamJoin, FindsWhereTheNewBytesMeetTheWrittenOnes)
{
    // Written: the stream up to frame 250; the new connection starts at `from` (mid
    // frame, as a server's burst does) and brings `length` bytes.
    struct Case {
        const char* what;
        qsizetype tail;   // bytes of the written ones kept to match against
        qsizetype from;   // relative to the end of what was written
        qsizetype length; // -1: up to the end of the stream
        Kind kind;
    };
    const Case cases[] = {
        {"a repeat that starts inside the tail", 16384, -9000 + 37, -1, Kind::overlap},
        {"a repeat longer than the tail", 4096, -30000 + 5, -1, Kind::overlap},
        {"a repeat of the last frame only", 16384, -400, -1, Kind::overlap},
        {"a repeat of the whole tail exactly", 4096, -4096, -1, Kind::overlap},
        {"a repeat not all here yet", 16384, -9000 + 37, 5000, Kind::need_more},
        {"a repeat from before the tail, its end not here yet", 4096, -30000, 10000, Kind::need_more},
        {"a gap", 16384, 5000 + 123, -1, Kind::gap},
        {"a gap, too few bytes to be sure", 16384, 5000 + 123, 20000, Kind::need_more},
        // A repeat too short to tell from chance joins on the next frame all the same.
        {"a repeat of a few bytes", 16384, -30, -1, Kind::gap},
        {"the next byte exactly", 16384, 0, -1, Kind::gap},
        {"nothing written", 0, 777, -1, Kind::gap},
    };
    for (const Format format : {Format::mp3, Format::adts, Format::raw}) {
        // Enough written that the longest repeat (30 000 bytes) starts inside it
        // for the smallest frames too.
        const Stream stream = frames(format, 600);
        const qsizetype written = stream.frame_start(250);
        for (const Case& c : cases) {
            const QByteArrayView tail = QByteArrayView(stream.bytes).first(written).last(std::min(c.tail, written));
            const qsizetype from = written + c.from;
            const qsizetype length = c.length < 0 ? stream.bytes.size() - from : c.length;
            const QByteArrayView fresh = QByteArrayView(stream.bytes).sliced(from, length);
            const Join join = stream_join::find(format, tail, fresh, k_window);
            const std::string what = std::string(c.what) + " (format " + std::to_string(static_cast<int>(format)) + ")";
            ASSERT_EQ(join.kind, c.kind) << what;
            switch (c.kind) {
            case Kind::overlap:
                EXPECT_EQ(static_cast<qsizetype>(join.resume_at), written - from) << what;
                break;
            case Kind::gap:
                // The next whole frame; an unframed stream goes on from its first byte.
                EXPECT_EQ(static_cast<qsizetype>(join.resume_at),
                          format == Format::raw ? 0 : stream.next_frame(from) - from)
                    << what;
                break;
            case Kind::need_more: break;
            }
        }
    }
}

TEST(StreamJoin, AConnectionThatEndsInsideItsRepeatBringsNothingNew)
{
    // A station that starts every listener at the head of its stream: a tag (passed
    // over the first time, as it is no frame), then the frames. Written: frames 0 to
    // 250. The new connection has ended, so its bytes are all there will be.
    enum class Source { same, other, none };
    struct Case {
        const char* what;
        bool tag;
        Source source;
        int frames;      // whole frames the new connection brought
        qsizetype extra; // and this much of the next one
        Kind kind;
    };
    const Case cases[] = {
        {"ended inside the repeat, after the tag", true, Source::same, 150, 100, Kind::need_more},
        {"ended inside the repeat", false, Source::same, 150, 100, Kind::need_more},
        {"ended before its first byte", true, Source::none, 0, 0, Kind::need_more},
        {"the whole repeat after the tag, then new frames", true, Source::same, 300, 0, Kind::overlap},
        {"other audio after the tag, ended early", true, Source::other, 150, 100, Kind::gap},
    };
    const QByteArray tag = "ID3" + noise(99, 42);
    for (const Format format : {Format::mp3, Format::adts}) {
        const Stream stream = frames(format, 600);
        Stream other;
        for (int i = 0; i < 600; ++i) {
            other.starts.push_back(other.bytes.size());
            other.bytes += frame(format, 1000 + i);
        }
        const QByteArrayView tail = QByteArrayView(stream.bytes).first(stream.frame_start(250));
        for (const Case& c : cases) {
            const QByteArray head = c.tag ? tag : QByteArray();
            const Stream& from = c.source == Source::other ? other : stream;
            const QByteArray fresh = c.source == Source::none
                ? QByteArray()
                : head + from.bytes.first(from.frame_start(c.frames) + c.extra);
            const Join join = stream_join::find(format, tail, fresh, static_cast<std::size_t>(fresh.size()));
            const std::string what = std::string(c.what) + " (format " + std::to_string(static_cast<int>(format)) + ")";
            ASSERT_EQ(join.kind, c.kind) << what;
            switch (c.kind) {
            case Kind::overlap:
                EXPECT_EQ(static_cast<qsizetype>(join.resume_at), head.size() + tail.size()) << what;
                break;
            case Kind::gap: EXPECT_EQ(static_cast<qsizetype>(join.resume_at), head.size()) << what; break;
            case Kind::need_more: break;
            }
        }
    }
}

TEST(StreamJoin, ARepeatOfIdenticalFramesIsJoinedWithoutLoss)
{
    // Digital silence encodes to the same frame again and again: any place is
    // right, but the join must still be one, at a frame, with nothing lost. A
    // silent frame may end in a long run of zero bytes: the new bytes starting
    // inside it agree with the tail's end at every length up to the next header.
    QByteArray zero_run = frame(Format::mp3, 7);
    zero_run.replace(40, 417 - 40, QByteArray(417 - 40, '\0'));
    const struct {
        const char* what;
        QByteArray silent;
        qsizetype into_frame; // where in a frame the new bytes start
    } cases[] = {
        {"frames of noise", frame(Format::mp3, 7), 11},
        {"frames that end in zeros, from inside the zeros", zero_run, 200},
    };
    for (const auto& c : cases) {
        QByteArray silence;
        for (int i = 0; i < 60; ++i)
            silence += c.silent;
        const QByteArray after = frame(Format::mp3, 8) + frame(Format::mp3, 9);
        const QByteArrayView tail = QByteArrayView(silence).first(30 * 417);
        const QByteArray fresh = silence.sliced(20 * 417 + c.into_frame) + after;
        const Join join = stream_join::find(Format::mp3, tail, fresh, k_window);
        ASSERT_EQ(join.kind, Kind::overlap) << c.what;
        EXPECT_EQ((static_cast<qsizetype>(join.resume_at) + c.into_frame) % 417, 0) << c.what;
        EXPECT_TRUE(fresh.sliced(static_cast<qsizetype>(join.resume_at)).endsWith(after)) << c.what;
    }
}

namespace {

// An Ogg page with its checksum, one packet, the given serial and sequence number.
QByteArray ogg_page(std::uint32_t serial, std::uint32_t sequence, const QByteArray& packet, bool begins = false)
{
    const auto le32 = [](std::uint32_t v) {
        QByteArray b;
        for (int i = 0; i < 4; ++i)
            b += static_cast<char>((v >> (8 * i)) & 0xFF);
        return b;
    };
    QByteArray page = QByteArray("OggS", 4) + '\0' + static_cast<char>(begins ? 0x02 : 0x00) + QByteArray(8, '\0');
    page += le32(serial) + le32(sequence) + QByteArray(4, '\0');
    QByteArray lacing(packet.size() / 255, static_cast<char>(255));
    lacing += static_cast<char>(packet.size() % 255);
    page += static_cast<char>(lacing.size()) + lacing + packet;
    std::uint32_t crc = 0;
    for (const char c : page) {
        crc ^= static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    page.replace(22, 4, le32(crc));
    return page;
}

// Pages `first` to `last` of one logical stream: 0 to 2 are its header pages.
QByteArray ogg_pages(std::uint32_t serial, int first, int last)
{
    QByteArray pages;
    for (int i = first; i <= last; ++i) {
        QByteArray packet = noise(static_cast<int>(serial) * 1000 + i, 700 + i);
        // A capture pattern inside a packet is no page.
        if (i % 5 == 0)
            packet.replace(100, 4, "OggS");
        pages += ogg_page(serial, static_cast<std::uint32_t>(i), packet, i == 0);
    }
    return pages;
}

} // namespace

TEST(StreamJoin, OggIsJoinedByItsPagesNumbers)
{
    // Written: stream 1's pages 0 to 10. A server sends a new listener the
    // stream's header pages first, then what it keeps of the recent past.
    const QByteArray written = ogg_pages(1, 0, 10);
    const QByteArray headers = ogg_pages(1, 0, 2);
    const QByteArray other = ogg_pages(2, 0, 60);
    struct Case {
        const char* what;
        QByteArray fresh;
        Kind kind;
        qsizetype resume_at;
    };
    const Case cases[] = {
        {"a repeat", headers + ogg_pages(1, 6, 30), Kind::overlap, headers.size() + ogg_pages(1, 6, 10).size()},
        {"a repeat not past the tail yet", headers + ogg_pages(1, 6, 9), Kind::need_more, 0},
        {"a gap", headers + ogg_pages(1, 14, 80), Kind::gap, headers.size()},
        {"a repeat up to the stream's end, then the next stream", headers + ogg_pages(1, 8, 10) + other,
         Kind::overlap, headers.size() + ogg_pages(1, 8, 10).size()},
        {"another stream only", other, Kind::gap, 0},
        {"another stream only, too few bytes to be sure", ogg_pages(2, 0, 5), Kind::need_more, 0},
        {"junk, then the next page", QByteArray("partial page") + ogg_pages(1, 11, 40), Kind::overlap, 12},
    };
    for (const Case& c : cases) {
        const Join join = stream_join::find(Format::ogg, QByteArrayView(written).last(5000), c.fresh, 32 * 1024);
        ASSERT_EQ(join.kind, c.kind) << c.what;
        if (c.kind != Kind::need_more) {
            EXPECT_EQ(static_cast<qsizetype>(join.resume_at), c.resume_at) << c.what;
        }
    }
}
