/*
 * Builds Ogg Vorbis pages byte by byte, feeds them to OggPages and checks what it remembers of the
 * songs in a chained stream. page() wraps one packet, comment_packet() makes the packet with the
 * title, and song() joins such pages into headers and audio. The tests compare the headers handed
 * back with those built, and look songs up by their offset in the bytes fed.
 */
#include "playback/ogg_pages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// One Ogg page (the checksum is not looked at) holding one packet.
QByteArray page(std::uint32_t serial, std::int64_t granule, bool begins, const QByteArray& packet)
{
    QByteArray out("OggS", 4);
    out.append('\0');
    out.append(static_cast<char>(begins ? 0x02 : 0x00));
    for (int i = 0; i < 8; ++i)
        out.append(static_cast<char>((static_cast<std::uint64_t>(granule) >> (8 * i)) & 0xFF));
    for (int i = 0; i < 4; ++i)
        out.append(static_cast<char>((serial >> (8 * i)) & 0xFF));
    out.append(QByteArray(8, '\0')); // sequence number, checksum
    QByteArray lacing;
    qsizetype left = packet.size();
    // A packet ends at the first lacing value below 255: 300 gives 255, 45, exactly 255 gives 255,
    // 0, and an empty packet gives a single 0. The count written below is one byte, which limits a
    // packet to 65024 bytes.
    do {
        const qsizetype n = std::min<qsizetype>(left, 255);
        lacing.append(static_cast<char>(n));
        left -= n;
        if (n < 255)
            break;
    } while (true);
    out.append(static_cast<char>(lacing.size()));
    out.append(lacing);
    out.append(packet);
    return out;
}

QByteArray comment_packet(const QByteArray& title)
{
    QByteArray p("\x03vorbis", 7);
    const QByteArray vendor("test");
    auto le32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            p.append(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    le32(static_cast<std::uint32_t>(vendor.size()));
    p.append(vendor);
    le32(1);
    const QByteArray comment = "TITLE=" + title;
    // The length counts UTF-8 bytes, not letters: "Первая" is 12 bytes, so with "TITLE=" this
    // writes 18.
    le32(static_cast<std::uint32_t>(comment.size()));
    p.append(comment);
    p.append('\x01');
    return p;
}

struct Song {
    // Offset of the first header byte in the whole stream; the caller has to work it out from the
    // bytes before.
    std::int64_t start;
    QByteArray headers;
    QByteArray audio;
};

// A song of a chained station: identification, comment and setup headers, then audio.
Song song(std::int64_t start, std::uint32_t serial, const QByteArray& title, int audio_pages)
{
    Song s;
    s.start = start;
    s.headers = page(serial, 0, true, QByteArray("\x01vorbis-id", 10)) + page(serial, 0, false, comment_packet(title))
        + page(serial, 0, false, QByteArray(300, '\x05')); // a setup header longer than one segment
    for (int i = 1; i <= audio_pages; ++i)
        s.audio += page(serial, 1024 * i, false, QByteArray(700, static_cast<char>(i)));
    return s;
}

} // namespace

TEST(OggPages, KeepsEachSongsHeaderPagesWhereverTheBytesAreSplit)
{
    const Song first = song(0, 7, "Первая", 3);
    // Each page has 27 fixed bytes plus its lacing, so the headers take 38 + 70 + 329 = 437 bytes
    // and the audio 3 * 730 = 2190: the second song starts at 2627.
    const std::int64_t second_start = first.headers.size() + first.audio.size();
    const Song second = song(second_start, 8, "Вторая", 2);
    const QByteArray junk("junk before a page", 18);
    const QByteArray stream = first.headers + first.audio + second.headers + second.audio;

    // Small pieces cut through page headers, lacing and packets, so feed() has to carry partial
    // pages from call to call.
    for (const qsizetype piece : {qsizetype{1}, qsizetype{5}, qsizetype{333}, stream.size()}) {
        SCOPED_TRACE(piece);
        OggPages pages;
        std::vector<OggPages::Stream> completed;
        for (qsizetype at = 0; at < stream.size(); at += piece) {
            const qsizetype n = std::min(piece, stream.size() - at);
            for (OggPages::Stream& s : pages.feed(stream.constData() + at, static_cast<std::size_t>(n)))
                completed.push_back(s);
        }
        ASSERT_EQ(completed.size(), 2u);
        EXPECT_EQ(completed[0].title, QStringLiteral("Первая"));
        EXPECT_EQ(completed[1].title, QStringLiteral("Вторая"));

        // Offsets on both sides of the border: 2626 still belongs to the first song, 2627 already
        // to the second.
        const struct {
            std::int64_t position;
            std::int64_t start;
            const QByteArray* headers;
        } cases[] = {
            {0, 0, &first.headers},
            {first.headers.size() + 10, 0, &first.headers},
            {second_start - 1, 0, &first.headers},
            {second_start, second_start, &second.headers},
            {stream.size() - 1, second_start, &second.headers},
        };
        for (const auto& c : cases) {
            const OggPages::Stream* s = pages.stream_at(c.position);
            ASSERT_NE(s, nullptr) << c.position;
            EXPECT_EQ(s->start, c.start) << c.position;
            EXPECT_TRUE(s->complete);
            EXPECT_EQ(s->headers, *c.headers) << c.position;
        }
        // The cut lies inside the second song, so that song is kept and is found even at its
        // start, 5 bytes earlier.
        pages.drop_before(second_start + 5);
        EXPECT_EQ(pages.stream_at(0), nullptr);
        ASSERT_NE(pages.stream_at(second_start), nullptr);
    }

    // Bytes that are no page are stepped over until the next page begins.
    OggPages pages;
    const QByteArray with_junk = junk + first.headers + first.audio;
    const std::vector<OggPages::Stream> done = pages.feed(with_junk.constData(), static_cast<std::size_t>(with_junk.size()));
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].start, junk.size());
    EXPECT_EQ(done[0].headers, first.headers);
}

TEST(OggPages, AStreamWhoseHeadersNeverEndOrWeighTooMuchCannotBeStartedInside)
{
    OggPages pages;
    QByteArray endless = page(9, 0, true, QByteArray("\x01vorbis-id", 10));
    // These pages have granule 0 and no audio follows, so the headers stay open.
    for (int i = 0; i < 3; ++i)
        endless += page(9, 0, false, QByteArray(200, 'x'));
    EXPECT_TRUE(pages.feed(endless.constData(), static_cast<std::size_t>(endless.size())).empty());
    ASSERT_NE(pages.stream_at(0), nullptr);
    EXPECT_FALSE(pages.stream_at(0)->complete);

    OggPages heavy;
    QByteArray big = page(3, 0, true, QByteArray("\x01vorbis-id", 10));
    // Each round adds 278 bytes, so the headers pass the limit before the page with granule 4096
    // comes. Unlike the unfinished stream above, this one is not even found by position.
    while (static_cast<std::size_t>(big.size()) <= OggPages::k_max_headers)
        big += page(3, 0, false, QByteArray(250, 'y'));
    big += page(3, 4096, false, QByteArray(100, 'a'));
    EXPECT_TRUE(heavy.feed(big.constData(), static_cast<std::size_t>(big.size())).empty());
    EXPECT_EQ(heavy.stream_at(0), nullptr);
}
