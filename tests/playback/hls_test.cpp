#include "hls_builders.h"

#include "playback/hls_playlist.h"
#include "playback/hls_segment.h"
#include "playback/id3_tag.h"
#include "playback/stream_title.h"

#include <gtest/gtest.h>

using namespace hls_build;

namespace {

QString title_of(const QByteArray& meta)
{
    return title_from_tag(QString::fromUtf8(meta)).value_or(QStringLiteral("<none>"));
}

std::vector<std::pair<std::int64_t, QString>> titles_of(const hls::Unpacked& u)
{
    std::vector<std::pair<std::int64_t, QString>> out;
    for (const hls::TitleAt& t : u.titles)
        out.emplace_back(t.offset, title_of(t.meta));
    return out;
}

using Titles = std::vector<std::pair<std::int64_t, QString>>;

const QString cyrillic = QStringLiteral("Кино - Группа крови");

} // namespace

TEST(Id3Tag, TextInEveryEncodingAndVersion)
{
    const struct {
        int version;
        int encoding;
        const char* id;
    } cases[] = {
        {4, 3, "TIT2"}, {4, 1, "TIT2"}, {4, 2, "TIT2"}, {3, 1, "TIT2"}, {3, 3, "TIT2"},
    };
    for (const auto& c : cases) {
        const auto parsed = id3::parse(tag(text(c.id, cyrillic, c.encoding, c.version), c.version));
        ASSERT_TRUE(parsed.has_value()) << c.version << "/" << c.encoding;
        EXPECT_EQ(parsed->title, cyrillic) << c.version << "/" << c.encoding;
    }
    // ISO-8859-1 as it is, and the UTF-8 that some encoders put under its flag.
    EXPECT_EQ(id3::decode_text(0, "Caf\xe9"), QStringLiteral("Café"));
    EXPECT_EQ(id3::decode_text(0, cyrillic.toUtf8()), cyrillic);
    // UTF-16 either way round, a missing mark, a lone surrogate, an odd last byte.
    EXPECT_EQ(id3::decode_text(1, QByteArray("\xFE\xFF\x04\x1A\x00!", 6)), QStringLiteral("К!"));
    EXPECT_EQ(id3::decode_text(1, QByteArray("\x1A\x04!\x00", 4)), QStringLiteral("К!"));
    EXPECT_EQ(id3::decode_text(2, QByteArray("\xD8\x00\x00!\x00", 5)), QStringLiteral("\uFFFD!"));
    // Text ends at its terminator; the second value of a list is not the title.
    EXPECT_EQ(id3::decode_text(3, QByteArray("One\0Two", 7)), QStringLiteral("One"));
    EXPECT_EQ(id3::decode_text(1, QByteArray("\xFF\xFEO\x00\x00\x00T\x00", 8)), QStringLiteral("O"));

    // A 2.4 frame that states its data length before the data, as unsynchronised
    // frames do (flags: unsynchronised, length given).
    const QByteArray latin = QByteArray(1, '\0') + "\xFF\xFE" + "ID";
    QByteArray unsynced_latin = latin;
    unsynced_latin.replace(QByteArray("\xFF", 1), QByteArray("\xFF\x00", 2));
    const QByteArray with_length = QByteArray("TIT2") + synchsafe(static_cast<std::uint32_t>(4 + unsynced_latin.size()))
                                   + QByteArray("\x00\x03", 2) + synchsafe(static_cast<std::uint32_t>(latin.size()))
                                   + unsynced_latin;
    EXPECT_EQ(id3::parse(tag(with_length)).value_or(id3::Tag{}).title, QStringLiteral("\u00FF\u00FEID"));

    // Version 2.2: three-letter frames with three-byte sizes.
    const QByteArray v22 = QByteArray("ID3\x02\x00\x00", 6) + synchsafe(6 + 4) + QByteArray("TT2") + be(4, 3)
                           + QByteArray("\x00Old", 4);
    EXPECT_EQ(id3::parse(v22).value_or(id3::Tag{}).title, QStringLiteral("Old"));
}

TEST(Id3Tag, TitlesTimesAndHowTheyReachThePlayer)
{
    const QByteArray both = tag(text("TPE1", QStringLiteral("Сплин")) + text("TIT2", QStringLiteral("Романс - live"), 1)
                                + priv_timestamp((std::uint64_t{1} << 33) + 900000));
    const auto parsed = id3::parse(both);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->timestamp, 900000); // 33 bits of the 64
    const QString meta = QString::fromUtf8(id3::meta_text(*parsed));
    EXPECT_EQ(title_from_tag(meta), QStringLiteral("Сплин - Романс - live"));
    const auto parts = title_parts_from_tag(meta);
    ASSERT_TRUE(parts.has_value());
    EXPECT_EQ(parts->artist, QStringLiteral("Сплин"));
    EXPECT_EQ(parts->song, QStringLiteral("Романс - live"));

    // A stream title in a TXXX frame, bare or in the ICY form; other TXXX frames are not titles.
    const QByteArray txxx = QByteArray(1, 3) + "StreamTitle" + QByteArray(1, '\0') + "StreamTitle='A - B';";
    EXPECT_EQ(title_of(id3::meta_text(*id3::parse(tag(frame("TXXX", txxx))))), QStringLiteral("A - B"));
    const QByteArray other = QByteArray(1, 3) + "ISRC" + QByteArray(1, '\0') + "X";
    EXPECT_TRUE(id3::meta_text(*id3::parse(tag(frame("TXXX", other)))).isEmpty());
    // A timestamp alone names no track.
    EXPECT_TRUE(id3::meta_text(*id3::parse(tag(priv_timestamp(5)))).isEmpty());

    // Unsynchronisation (2.3: the whole tag), padding and an extended header.
    const QByteArray plain = text("TIT2", QStringLiteral("\u00FF\u00FE"), 0, 3);
    QByteArray unsynced = plain;
    unsynced.replace(QByteArray("\xFF", 1), QByteArray("\xFF\x00", 2));
    QByteArray v23 = tag(unsynced, 3, 16);
    v23[5] = static_cast<char>(0x80);
    EXPECT_EQ(id3::parse(v23)->title, QStringLiteral("\u00FF\u00FE"));
    QByteArray extended = tag(be(6, 4) + QByteArray(6, '\0') + text("TIT2", QStringLiteral("X"), 3, 3), 3);
    extended[5] = 0x40;
    EXPECT_EQ(id3::parse(extended)->title, QStringLiteral("X"));
}

TEST(Id3Tag, SizesThatLieAreBoundedByTheBytesThere)
{
    EXPECT_FALSE(id3::tag_length("ID3\x04").has_value());
    EXPECT_FALSE(id3::tag_length(QByteArray("ID3\x04\x00\x00\x80\x00\x00\x00", 10)).has_value()); // not synchsafe
    EXPECT_FALSE(id3::tag_length(QByteArray("ID3\x07\x00\x00\x00\x00\x00\x00", 10)).has_value());
    EXPECT_EQ(id3::tag_length(QByteArray("ID3\x04\x00\x10\x00\x00\x01\x00", 10)), 10 + 128 + 10); // with a footer

    // A frame claiming more than the tag holds ends the reading; what came before counts.
    QByteArray lying = text("TIT2", QStringLiteral("Kept")) + QByteArray("TPE1") + synchsafe(100000) + QByteArray(2, '\0') + "x";
    EXPECT_EQ(id3::parse(tag(lying))->title, QStringLiteral("Kept"));
    EXPECT_TRUE(id3::parse(tag(lying))->artist.isEmpty());
    // A header claiming more than is there: the frames that are there are read.
    QByteArray cut = tag(text("TIT2", QStringLiteral("Short")));
    cut.replace(6, 4, synchsafe(200000000));
    EXPECT_EQ(id3::parse(cut)->title, QStringLiteral("Short"));
    // A very long title is cut, not copied whole.
    const auto long_title = id3::parse(tag(text("TIT2", QString(100000, u'x'))));
    EXPECT_LE(long_title->title.size(), static_cast<qsizetype>(id3::k_max_text_bytes));
}

TEST(HlsPlaylist, MediaAndMasterPlaylists)
{
    const QByteArray media = "#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXT-X-MEDIA-SEQUENCE:41\n"
                             "#EXTINF:6.0,\nseg41.ts\n#EXT-X-DISCONTINUITY\n#EXTINF:5.5,\r\nhttp://other/seg42.ts\n"
                             "#EXT-X-MAP:URI=\"init.mp4\"\n#EXTINF:6,\nfile:///etc/passwd\n#EXTINF:6,\nseg44.m4s\n";
    const hls::Playlist p = hls::parse_playlist(media, QStringLiteral("http://host/live/index.m3u8"));
    EXPECT_FALSE(p.master);
    EXPECT_FALSE(p.ended);
    EXPECT_EQ(p.target_duration, 6.0);
    ASSERT_EQ(p.segments.size(), 3u); // the local file is not a segment, but keeps its number
    EXPECT_EQ(p.segments[0].sequence, 41);
    EXPECT_EQ(p.segments[0].url, QStringLiteral("http://host/live/seg41.ts"));
    EXPECT_FALSE(p.segments[0].discontinuity);
    EXPECT_TRUE(p.segments[1].discontinuity);
    EXPECT_EQ(p.segments[1].duration, 5.5);
    EXPECT_EQ(p.segments[2].sequence, 44);
    EXPECT_EQ(p.segments[2].init_url, QStringLiteral("http://host/live/init.mp4"));
    EXPECT_TRUE(hls::parse_playlist(QByteArray(media) + "#EXT-X-ENDLIST\n", {}).ended);
    // A numbering that comes after the first segment would number segments twice;
    // one at the end of the range still leaves the following segments their numbers.
    const hls::Playlist renumbered = hls::parse_playlist(QByteArray(media) + "#EXT-X-MEDIA-SEQUENCE:41\n#EXTINF:6,\nseg45.ts\n",
                                                          QStringLiteral("http://host/live/index.m3u8"));
    ASSERT_EQ(renumbered.segments.size(), 4u);
    EXPECT_EQ(renumbered.segments[3].sequence, 45);
    // A playlist of endless entries is read only up to the cap.
    QByteArray endless = "#EXT-X-TARGETDURATION:1\n";
    for (std::size_t i = 0; i < hls::k_max_entries + 100; ++i)
        endless += "#EXTINF:1,\ns.ts\n";
    EXPECT_EQ(hls::parse_playlist(endless, QStringLiteral("http://h/i.m3u8")).segments.size(), hls::k_max_entries);
    const hls::Playlist huge = hls::parse_playlist("#EXT-X-MEDIA-SEQUENCE:9223372036854775807\n#EXTINF:6,\na.ts\n#EXTINF:6,\nb.ts\n",
                                                  QStringLiteral("http://h/i.m3u8"));
    ASSERT_EQ(huge.segments.size(), 2u);
    EXPECT_GT(huge.segments[1].sequence, huge.segments[0].sequence);
    EXPECT_TRUE(hls::parse_playlist("#EXT-X-KEY:METHOD=AES-128,URI=\"k\"\n#EXTINF:1,\na.ts\n", {}).needs_other_reader);
    EXPECT_FALSE(hls::parse_playlist("#EXT-X-KEY:METHOD=NONE\n#EXTINF:1,\na.ts\n", {}).needs_other_reader);

    const struct {
        const char* text;
        const char* chosen;
    } masters[] = {
        // Audio-only variants win over video ones; the richest of them.
        {"#EXT-X-STREAM-INF:BANDWIDTH=900000,CODECS=\"avc1.4d401f,mp4a.40.2\"\nvideo.m3u8\n"
         "#EXT-X-STREAM-INF:BANDWIDTH=64000,CODECS=\"mp4a.40.5\"\nlow.m3u8\n"
         "#EXT-X-STREAM-INF:BANDWIDTH=128000,CODECS=\"mp4a.40.2\"\nhigh.m3u8\n",
         "http://h/high.m3u8"},
        // Audio kept apart from the video: the group's default rendition.
        {"#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"en\",URI=\"en.m3u8\"\n"
         "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"ru\",DEFAULT=YES,URI=\"ru.m3u8\"\n"
         "#EXT-X-STREAM-INF:BANDWIDTH=900000,CODECS=\"avc1.4d401f,mp4a.40.2\",AUDIO=\"aud\"\nvideo.m3u8\n",
         "http://h/ru.m3u8"},
        // Nothing says what is in them: the leanest.
        {"#EXT-X-STREAM-INF:BANDWIDTH=900000\nbig.m3u8\n#EXT-X-STREAM-INF:BANDWIDTH=100000\nsmall.m3u8\n",
         "http://h/small.m3u8"},
    };
    for (const auto& m : masters) {
        const hls::Playlist master = hls::parse_playlist(m.text, QStringLiteral("http://h/master.m3u8"));
        EXPECT_TRUE(master.master);
        EXPECT_EQ(hls::choose_audio(master), QString::fromLatin1(m.chosen)) << m.text;
    }
}

TEST(HlsSegment, PackedAudioLeavesTheFramesAndTitlesTheFirstByte)
{
    hls::SegmentUnpacker unpacker;
    const QByteArray frames = adts_frames(20);
    const QByteArray head = tag(text("TIT2", cyrillic, 1) + priv_timestamp(900000));
    const hls::Unpacked u = unpacker.unpack(head + frames);
    EXPECT_EQ(u.codec, hls::Codec::aac);
    EXPECT_EQ(u.audio, frames);
    EXPECT_EQ(titles_of(u), (Titles{{0, cyrillic}}));

    // Hostile heads: a tag of 10 MB, and one whose size runs past the segment.
    const QByteArray big = tag(text("TIT2", QStringLiteral("Big")), 4, 10 << 20);
    const hls::Unpacked b = unpacker.unpack(big + frames);
    EXPECT_EQ(b.audio, frames);
    EXPECT_EQ(titles_of(b), (Titles{{0, QStringLiteral("Big")}}));
    QByteArray past = tag(text("TIT2", QStringLiteral("Past")), 4, 64) + frames;
    past.replace(6, 4, synchsafe(1 << 27));
    const hls::Unpacked p = unpacker.unpack(past);
    EXPECT_EQ(p.audio, frames);
    EXPECT_EQ(titles_of(p), (Titles{{0, QStringLiteral("Past")}}));
    // MPEG audio and AC-3 are told by their frames.
    EXPECT_EQ(unpacker.unpack(tag({}) + QByteArray("\xFF\xFB\x90\x00", 4) + QByteArray(400, 'x')).codec, hls::Codec::mp3);
    EXPECT_EQ(unpacker.unpack(QByteArray("\x0B\x77\x00\x00\x10\x40", 6) + QByteArray(400, 'x')).codec, hls::Codec::ac3);
}

TEST(HlsSegment, TransportStreamTitlesGoWhereTheirTimeIsHeard)
{
    hls::SegmentUnpacker unpacker;
    // Two segments of 4 PES of 10 frames each, 10 * 1024 / 44100 s apart; the title
    // of the second falls in its third PES, the third one past its end.
    const std::int64_t step = 10 * 1024 * 90000 / 44100;
    const std::int64_t start = (std::int64_t{1} << 33) - 2 * step; // wraps inside the first segment
    auto segment = [&](int first, const std::vector<std::pair<std::int64_t, QString>>& id3s) {
        QByteArray s = program_tables();
        for (const auto& [pts, title] : id3s)
            s += packets(id3_pid, pes(0xBD, pts % (std::int64_t{1} << 33), tag(text("TIT2", title, 1))));
        for (int i = 0; i < 4; ++i)
            s += packets(audio_pid, pes(0xC0, (start + (first + i) * step) % (std::int64_t{1} << 33), adts_frames(10, 100, first + i)));
        return s;
    };
    const hls::Unpacked a = unpacker.unpack(segment(0, {{start, cyrillic}}));
    EXPECT_EQ(a.codec, hls::Codec::aac);
    EXPECT_EQ(a.audio.size(), 4 * 10 * 107);
    EXPECT_EQ(titles_of(a), (Titles{{0, cyrillic}}));
    const hls::Unpacked b = unpacker.unpack(segment(4, {{start + 6 * step + 5, QStringLiteral("Second")},
                                                        {start + 9 * step, QStringLiteral("Third")}}));
    // Five ticks into the third PES: the title goes with that PES.
    EXPECT_EQ(titles_of(b), (Titles{{2 * 1070, QStringLiteral("Second")}}));
    EXPECT_EQ(b.audio.mid(2 * 1070, 1070), adts_frames(10, 100, 6));
    const hls::Unpacked c = unpacker.unpack(segment(8, {}));
    EXPECT_EQ(titles_of(c), (Titles{{1070, QStringLiteral("Third")}}));

    // A title without a time after one with a time: it came later, so it goes no
    // earlier than that one, and the last one there is what plays.
    {
        hls::SegmentUnpacker fresh;
        QByteArray untimed_pes = QByteArray("\0\0\1\xBD", 4);
        const QByteArray untimed_tag = tag(text("TIT2", QStringLiteral("Untimed")));
        untimed_pes += be(static_cast<std::uint64_t>(untimed_tag.size() + 3), 2) + QByteArray("\x80\x00\x00", 3) + untimed_tag;
        QByteArray s = program_tables() + packets(id3_pid, pes(0xBD, 2 * step, tag(text("TIT2", QStringLiteral("Timed")))))
                       + packets(id3_pid, untimed_pes);
        for (int i = 0; i < 4; ++i)
            s += packets(audio_pid, pes(0xC0, i * step, adts_frames(10, 100, i)));
        EXPECT_EQ(titles_of(fresh.unpack(s)), (Titles{{2 * 1070, QStringLiteral("Timed")}, {2 * 1070, QStringLiteral("Untimed")}}));
    }

    // A title still waiting for its time when the station's clock starts anew (a
    // discontinuity, here a second back) goes with the first byte after it.
    {
        hls::SegmentUnpacker fresh;
        const std::int64_t t0 = std::int64_t{100} * 90000;
        auto four_pes = [&](std::int64_t first_pts, const QByteArray& id3) {
            QByteArray s = program_tables() + id3;
            for (int i = 0; i < 4; ++i)
                s += packets(audio_pid, pes(0xC0, first_pts + i * step, adts_frames(10, 100, i)));
            return s;
        };
        const QByteArray waiting = packets(id3_pid, pes(0xBD, t0 + 6 * step, tag(text("TIT2", QStringLiteral("Waiting")))));
        EXPECT_TRUE(fresh.unpack(four_pes(t0, waiting)).titles.empty());
        fresh.discontinuity();
        EXPECT_EQ(titles_of(fresh.unpack(four_pes(t0 - 90000, {}))), (Titles{{0, QStringLiteral("Waiting")}}));
    }

    // A PES whose length field lies (too short, too long) still gives its tag and the audio on.
    for (const int length : {3, 0xFFFF}) {
        QByteArray s = program_tables() + packets(id3_pid, pes(0xBD, start + 12 * step, tag(text("TIT2", QStringLiteral("L"))), length));
        s += packets(audio_pid, pes(0xC0, start + 12 * step, adts_frames(10, 100)));
        const hls::Unpacked l = unpacker.unpack(s);
        EXPECT_EQ(l.audio, adts_frames(10, 100)) << length;
    }
    // A stream whose samples are encrypted is left to another reader.
    EXPECT_TRUE(hls::SegmentUnpacker().unpack(program_tables(0xCF) + packets(audio_pid, pes(0xC0, 0, "x"))).unsupported);
}

TEST(HlsSegment, FragmentedMp4BecomesAdtsWithEventTitles)
{
    hls::SegmentUnpacker unpacker;
    unpacker.set_init_section(mp4_init());
    const QByteArray id3 = tag(text("TPE1", QStringLiteral("Ария")) + text("TIT2", QStringLiteral("Беспечный ангел"), 1));
    // An event half-way (v1, absolute) and one at the start (v0, relative).
    const QByteArray seg = emsg_v1(1000, 10000 + 232, id3) + emsg_v0(90000, 0, tag(text("TIT2", QStringLiteral("First"))))
                           + mp4_fragment(441000, 20);
    const hls::Unpacked u = unpacker.unpack(seg);
    EXPECT_EQ(u.codec, hls::Codec::aac);
    QByteArray expected;
    for (int i = 0; i < 20; ++i)
        expected += adts_frames(1, 200).left(7) + mp4_fragment(441000, 20).right(20 * 200).mid(i * 200, 200);
    EXPECT_EQ(u.audio, expected);
    // 232 ms is frame 10 (10 * 1024 / 44100 = 232.2 ms, within the slack).
    EXPECT_EQ(titles_of(u), (Titles{{0, QStringLiteral("First")}, {10 * 207, QStringLiteral("Ария - Беспечный ангел")}}));

    // Boxes of size 0 or 2^32-1 before the fragment: the fragment is still found.
    for (const std::uint32_t size : {0u, 0xFFFFFFFFu}) {
        QByteArray broken = emsg_v1(1000, 10500, id3);
        broken.replace(0, 4, be(size, 4));
        const hls::Unpacked b = unpacker.unpack(broken + mp4_fragment(441000 + 20 * 1024, 20));
        EXPECT_EQ(b.audio.size(), 20 * 207) << size;
    }
    // A run whose samples point past the segment gives what is inside it and no more.
    QByteArray cut = mp4_fragment(441000 + 40 * 1024, 20);
    cut.chop(1000);
    EXPECT_EQ(unpacker.unpack(cut).audio.size(), 15 * 207);
}
