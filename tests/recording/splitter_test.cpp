#include "recording/frame_scanner.h"
#include "recording/stream_splitter.h"
#include "playback/stream_title.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Action = StreamSplitter::Action;
using frame_scanner::Format;

// MPEG-1 layer III, 128 kbit/s, 44.1 kHz: 417 bytes, 418 with padding. The body
// bytes carry the frame's number so a wrong cut shows.
QByteArray mp3_frame(int number, bool padded = false)
{
    // Masking to 7 bits keeps the body below 0x80, so no body byte can pass for the 0xFF that
    // opens a frame.
    QByteArray frame(padded ? 418 : 417, static_cast<char>(number & 0x7F));
    frame[0] = static_cast<char>(0xFF);
    frame[1] = static_cast<char>(0xFB);
    // Bit 0x02 is the padding flag and has to agree with the size chosen above: 144 * 128000 /
    // 44100 gives 417, and the flag adds one byte.
    frame[2] = static_cast<char>(padded ? 0x92 : 0x90);
    frame[3] = 0x00;
    return frame;
}

// AAC LC, 44.1 kHz stereo, no CRC.
QByteArray adts_frame(int number, int length = 300)
{
    // A length shorter than the header still gets the whole header written.
    QByteArray frame(std::max(length, 7), static_cast<char>(number & 0x7F));
    // The 13-bit length is spread over three bytes: two bits, then eight, then three. 300 gives
    // 0x80, 0x25 and 0x9F; 8191 is the largest that fits.
    const unsigned char header[7] = {0xFF, 0xF1, 0x50, static_cast<unsigned char>(0x80 | ((length >> 11) & 3)),
                                     static_cast<unsigned char>((length >> 3) & 0xFF),
                                     static_cast<unsigned char>(((length & 7) << 5) | 0x1F), 0xFC};
    for (int i = 0; i < 7; ++i)
        frame[i] = static_cast<char>(header[i]);
    return frame;
}

const unsigned char* bytes_of(const QByteArray& data, qsizetype at)
{
    return reinterpret_cast<const unsigned char*>(data.constData() + at);
}

// The audio as the server sends it, a metadata block after every `metaint` bytes;
// titles[i] (when set) is the block that follows the i-th stretch of audio.
QByteArray with_icy(const QByteArray& audio, int metaint, const std::vector<std::pair<int, QByteArray>>& titles)
{
    QByteArray body;
    int block = 0;
    for (qsizetype at = 0; at < audio.size(); at += metaint, ++block) {
        body += audio.mid(at, metaint);
        // A short last stretch gets no block, a full one does: 2500 bytes at an interval of 1000
        // make blocks 0 and 1 and a bare tail of 500.
        if (at + metaint > audio.size())
            break;
        // Stays empty when titles has no entry for this block, which leaves a lone zero length
        // byte. An entry with an empty title still makes the 15 characters StreamTitle=''; and so
        // a real block.
        QByteArray text;
        for (const auto& [index, title] : titles) {
            if (index == block)
                text = "StreamTitle='" + title + "';";
        }
        // The length byte counts units of 16, rounded up: StreamTitle='A - One'; has 22
        // characters, so the byte is 2 and the text is padded to 32.
        const int length = static_cast<int>((text.size() + 15) / 16);
        text.resize(length * 16, '\0');
        body += static_cast<char>(length);
        body += text;
    }
    return body;
}

struct Files {
    std::vector<QByteArray> bytes;
    std::vector<std::optional<QString>> titles;
    // Where the splitter told of missing audio (the file it was in), and the names
    // it gave the first file.
    std::vector<std::size_t> gaps;
    std::vector<QString> renames;
    QByteArray joined() const
    {
        QByteArray all;
        for (const QByteArray& b : bytes)
            all += b;
        return all;
    }
};

void collect(const std::vector<Action>& actions, Files& files)
{
    for (const Action& action : actions) {
        if (action.kind == Action::Kind::next_file) {
            files.bytes.emplace_back();
            files.titles.push_back(action.title);
            continue;
        }
        if (files.bytes.empty()) {
            files.bytes.emplace_back();
            files.titles.emplace_back();
        }
        switch (action.kind) {
        case Action::Kind::append: files.bytes.back() += action.bytes; break;
        case Action::Kind::gap: files.gaps.push_back(files.bytes.size() - 1); break;
        case Action::Kind::rename_first:
            ASSERT_EQ(files.bytes.size(), 1u) << "a rename after a cut";
            files.renames.push_back(action.title.value_or(QString()));
            break;
        case Action::Kind::next_file: break;
        }
    }
}

// The caller must have called begin_connection already. finish hands out what the splitter still
// holds, such as an incomplete last frame; without it the joined bytes can fall short of the body.
Files split(StreamSplitter& splitter, const QByteArray& body, int chunk, bool finish = true)
{
    Files files;
    std::vector<Action> actions;
    for (qsizetype at = 0; at < body.size(); at += chunk)
        splitter.feed(body.constData() + at, static_cast<std::size_t>(std::min<qsizetype>(chunk, body.size() - at)), actions);
    if (finish)
        splitter.finish(actions);
    collect(actions, files);
    return files;
}

} // namespace

TEST(FrameScanner, ReadsFrameLengths)
{
    const struct {
        Format format;
        QByteArray header;
        std::size_t length; // 0: not a frame
    } cases[] = {
        {Format::mp3, mp3_frame(0).first(4), 417},
        {Format::mp3, mp3_frame(0, true).first(4), 418},
        {Format::mp3, QByteArray::fromHex("fff3e000"), 522},  // MPEG-2 layer III 160k 22.05 kHz
        {Format::mp3, QByteArray::fromHex("fffd8000"), 417},  // layer II 128k 44.1 kHz
        {Format::mp3, QByteArray::fromHex("ffff4000"), 136},  // layer I 128k 44.1 kHz
        {Format::mp3, QByteArray::fromHex("fffbf000"), 0},    // bad bitrate
        {Format::mp3, QByteArray::fromHex("fffb0000"), 0},    // free format
        {Format::mp3, QByteArray::fromHex("fffb9c00"), 0},    // reserved rate
        {Format::mp3, QByteArray::fromHex("ffeb9000"), 0},    // reserved version
        {Format::mp3, QByteArray::fromHex("fff99000"), 0},    // reserved layer
        {Format::mp3, QByteArray::fromHex("fffb90"), 0},      // too short to tell
        {Format::adts, adts_frame(0).first(7), 300},
        {Format::adts, adts_frame(0, 8191).first(7), 8191},
        {Format::adts, adts_frame(0, 5).first(7), 0},         // shorter than its header
        {Format::adts, QByteArray::fromHex("fff1b4802ffffc"), 0}, // rate index 13
    };
    for (const auto& c : cases) {
        const auto header = frame_scanner::read_header(
            c.format, reinterpret_cast<const unsigned char*>(c.header.constData()), static_cast<std::size_t>(c.header.size()));
        // A refused header comes back without a value, which is turned into the table's 0.
        EXPECT_EQ(header ? header->length : 0, c.length) << c.header.toHex().constData();
    }
}

TEST(StreamSplitter, FilesLaidEndToEndAreTheAudioFromTheFirstFrame)
{
    // The burst starts mid-frame; titles change after blocks 3 and 7.
    QByteArray audio = mp3_frame(0).sliced(100);
    // Frame starts as positions in the plain audio, metadata not counted. The first is 317, right
    // after what is left of frame 0.
    std::vector<qsizetype> starts;
    for (int i = 1; i <= 40; ++i) {
        starts.push_back(audio.size());
        audio += mp3_frame(i, i % 3 == 0);
    }
    const int metaint = 1000;
    // Block 0 repeats the title the splitter starts with and must not cut; the other two changes
    // make three files.
    const QByteArray body = with_icy(audio, metaint, {{0, "A - One"}, {3, "B - Two"}, {7, "C - Three"}});
    // 1 breaks up headers, length bytes and titles alike; 100000 is more than the whole body and
    // feeds it at once.
    for (const int chunk : {1, 7, 1025, 4096, 100000}) {
        StreamSplitter splitter(Format::mp3, QStringLiteral("A - One"));
        splitter.begin_connection(metaint);
        const Files files = split(splitter, body, chunk);
        ASSERT_EQ(files.bytes.size(), 3u) << chunk;
        // The 317 bytes ahead of the first frame start are the one loss allowed.
        EXPECT_EQ(files.joined(), audio.sliced(starts.front())) << chunk;
        EXPECT_EQ(files.titles[1], QStringLiteral("B - Two"));
        EXPECT_EQ(files.titles[2], QStringLiteral("C - Three"));
        // Each cut is the first frame start at or after the block's audio position.
        const auto first_frame_after = [&](qsizetype position) {
            for (const qsizetype s : starts) {
                if (s >= position)
                    return s;
            }
            return audio.size();
        };
        // Block 3 follows the fourth stretch, hence 4 * 1000. Frame 9 starts at 3655 and frame 10
        // at 4073, so the first file holds 4073 - 317 = 3756 bytes. The second cut is due at 8000
        // and falls on frame 20, at 8246.
        EXPECT_EQ(files.bytes[0].size(), first_frame_after(4 * metaint) - starts.front()) << chunk;
        EXPECT_EQ(files.bytes[0].size() + files.bytes[1].size(), first_frame_after(8 * metaint) - starts.front());
        for (const QByteArray& file : files.bytes)
            EXPECT_TRUE(file.startsWith("\xFF\xFB")) << chunk;
    }
}

// With no starting title, neither the empty block nor the first name opens a file; the name just
// becomes the current title of the file under way.
TEST(StreamSplitter, TitleBlocksThatChangeNothingDoNotCut)
{
    QByteArray audio;
    for (int i = 0; i < 30; ++i)
        audio += mp3_frame(i);
    // Icecast's first block to a listener is empty, then names what plays; the same
    // title again is no change.
    const QByteArray body = with_icy(audio, 800, {{0, ""}, {1, "A - One"}, {2, "A - One"}, {5, "A - One"}});
    StreamSplitter splitter(Format::mp3, std::nullopt);
    splitter.begin_connection(800);
    const Files files = split(splitter, body, 333);
    EXPECT_EQ(files.bytes.size(), 1u);
    EXPECT_EQ(files.joined(), audio);
    EXPECT_EQ(splitter.current_title(), QStringLiteral("A - One"));
}

// Once a title is set, an empty one is a change: block 3 cuts, and the new file's title is nullopt
// rather than an empty string. The block sits at audio position 3200, so the cut is due on frame
// 8, at 3336.
TEST(StreamSplitter, AnEmptyTitleStartsAnUnnamedFile)
{
    QByteArray audio;
    for (int i = 0; i < 20; ++i)
        audio += mp3_frame(i);
    const QByteArray body = with_icy(audio, 800, {{0, "A"}, {3, ""}});
    StreamSplitter splitter(Format::mp3, QStringLiteral("A"));
    splitter.begin_connection(800);
    const Files files = split(splitter, body, 512);
    ASSERT_EQ(files.bytes.size(), 2u);
    EXPECT_FALSE(files.titles[1].has_value());
    EXPECT_EQ(files.joined(), audio);
}

TEST(StreamSplitter, AReconnectionAfterAGapGoesOnInTheSameFileFromAWholeFrame)
{
    QByteArray first;
    for (int i = 0; i < 10; ++i)
        first += mp3_frame(i);
    first.chop(200); // the drop cut a frame
    QByteArray second = mp3_frame(50).sliced(300);
    for (int i = 51; i < 60; ++i)
        second += mp3_frame(i);
    StreamSplitter splitter(Format::mp3, QStringLiteral("A"));
    std::vector<Action> actions;
    splitter.begin_connection(0);
    splitter.feed(first.constData(), static_cast<std::size_t>(first.size()), actions);
    splitter.begin_connection(0);
    splitter.feed(second.constData(), static_cast<std::size_t>(second.size()), actions);
    splitter.finish(actions);
    Files files;
    collect(actions, files);
    ASSERT_EQ(files.bytes.size(), 1u);
    QByteArray expected = first.first(9 * 417);
    expected += second.sliced(417 - 300);
    EXPECT_EQ(files.joined(), expected);
    EXPECT_EQ(files.gaps, std::vector<std::size_t>{0});
}

TEST(StreamSplitter, AReaderThatGoesOnWhereItStoppedIsWrittenAsItComes)
{
    // A segment reader that connects again goes on with the segment after the last
    // one it read: no repeat to look for, so nothing waits for one and no gap is told.
    QByteArray audio;
    for (int i = 0; i < 20; ++i)
        audio += adts_frame(i, 300 + i);
    const qsizetype dropped = 300 * 10 + 45; // after ten whole frames
    StreamSplitter splitter(Format::adts, QStringLiteral("A"));
    std::vector<Action> actions;
    splitter.begin_connection(0, StreamSplitter::Resume::goes_on);
    splitter.feed(audio.constData(), static_cast<std::size_t>(dropped), actions);
    splitter.begin_connection(0, StreamSplitter::Resume::goes_on);
    splitter.feed(audio.constData() + dropped, static_cast<std::size_t>(audio.size() - dropped), actions);
    Files files;
    collect(actions, files);
    EXPECT_TRUE(files.joined() == audio) << files.joined().size();
    splitter.finish(actions);
    Files finished;
    collect(actions, finished);
    EXPECT_TRUE(finished.joined() == audio);
    EXPECT_TRUE(finished.gaps.empty());
}
TEST(StreamSplitter, AtStopAFileEndsOnAWholeFrameAndAStreamWithoutFramesKeepsEveryByte)
{
    QByteArray mp3;
    for (int i = 0; i < 5; ++i)
        mp3 += mp3_frame(i);
    QByteArray adts;
    for (int i = 0; i < 5; ++i)
        adts += adts_frame(i, 300 + i);
    // Text sent as audio: no frame ever shows, so the bytes are kept as they came,
    // before and after the scanner gives up looking.
    QByteArray text;
    while (text.size() < 100 * 1024)
        text += "not a frame in sight, just bytes that must all reach the file. ";
    const struct {
        const char* what;
        Format format;
        QByteArray received;
        QByteArray written;
    } cases[] = {
        {"mp3 cut mid-frame", Format::mp3, mp3.chopped(100), mp3.first(4 * 417)},
        {"adts cut mid-frame", Format::adts, adts.chopped(10), adts.first(300 + 301 + 302 + 303)},
        {"adts cut after a whole frame", Format::adts, adts, adts},
        {"raw", Format::raw, text.first(5000), text.first(5000)},
        {"mp3 without frames, long", Format::mp3, text, text},
        {"mp3 without frames, short", Format::mp3, text.first(10000), text.first(10000)},
        {"adts without frames, long", Format::adts, text, text},
    };
    for (const auto& c : cases) {
        for (const int chunk : {999, 65536}) {
            StreamSplitter splitter(c.format, std::nullopt);
            splitter.begin_connection(0);
            const Files files = split(splitter, c.received, chunk);
            EXPECT_EQ(files.joined().size(), c.written.size()) << c.what << " " << chunk;
            EXPECT_TRUE(files.joined() == c.written) << c.what << " " << chunk;
        }
    }
}

// The chain breaks at 2502, where 23 bytes of text follow the sixth frame, and resumes at 2525.
// The text must go out in its place, not be skipped like the fragment at the start of a
// connection.
TEST(StreamSplitter, JunkInsideTheStreamIsKeptAndTheChainFoundAgain)
{
    QByteArray audio;
    for (int i = 0; i < 6; ++i)
        audio += mp3_frame(i);
    audio += QByteArray("TAG junk between frames");
    for (int i = 6; i < 12; ++i)
        audio += mp3_frame(i);
    StreamSplitter splitter(Format::mp3, std::nullopt);
    splitter.begin_connection(0);
    splitter.cut_at_next_frame(QStringLiteral("B")); // at position 0: the first frame
    EXPECT_EQ(split(splitter, audio, 100).joined(), audio);
}

// Lengths grow by one, so the frames start at 0, 300, 601, 903 and 1206. The cut is asked for
// after 1000 bytes, inside the frame at 903, which still has to go whole into the first file.
TEST(StreamSplitter, APlayerCutLandsOnTheNextAdtsFrame)
{
    QByteArray audio;
    for (int i = 0; i < 20; ++i)
        audio += adts_frame(i, 300 + i);
    StreamSplitter splitter(Format::adts, std::nullopt);
    splitter.begin_connection(0);
    std::vector<Action> actions;
    splitter.feed(audio.constData(), 1000, actions);
    splitter.cut_at_next_frame(QStringLiteral("X - Y"));
    splitter.feed(audio.constData() + 1000, static_cast<std::size_t>(audio.size() - 1000), actions);
    splitter.finish(actions);
    Files files;
    collect(actions, files);
    ASSERT_EQ(files.bytes.size(), 2u);
    EXPECT_EQ(files.bytes[0].size(), 300 + 301 + 302 + 303); // frames starting before 1000 end at 1206
    EXPECT_EQ(files.titles[1], QStringLiteral("X - Y"));
    EXPECT_EQ(files.joined(), audio);
}

namespace {

// An Ogg page with one packet (lacing values as needed) and its checksum.
QByteArray ogg_page(bool first_of_stream, std::uint32_t serial, const QByteArray& packet, std::uint32_t sequence = 0)
{
    const auto le32 = [](std::uint32_t v) {
        QByteArray b;
        for (int i = 0; i < 4; ++i)
            b += static_cast<char>((v >> (8 * i)) & 0xFF);
        return b;
    };
    QByteArray page("OggS");
    page += '\0';
    page += static_cast<char>(first_of_stream ? 0x02 : 0x00);
    page += QByteArray(8, '\0');
    page += le32(serial) + le32(sequence) + QByteArray(4, '\0');
    QByteArray lacing;
    qsizetype left = packet.size();
    while (left >= 255) {
        lacing += static_cast<char>(255);
        left -= 255;
    }
    lacing += static_cast<char>(left);
    page += static_cast<char>(lacing.size());
    page += lacing;
    page += packet;
    std::uint32_t crc = 0;
    for (const char c : page) {
        crc ^= static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    page.replace(22, 4, le32(crc));
    return page;
}

// A comment header packet: type byte and magic, vendor string, entry count, then the entries, with
// lengths as 32-bit little-endian numbers. The two field names differ in case, and both have to be
// recognised.
QByteArray vorbis_comments(const QByteArray& artist, const QByteArray& title)
{
    const auto le32 = [](std::uint32_t v) {
        QByteArray b;
        for (int i = 0; i < 4; ++i)
            b += static_cast<char>((v >> (8 * i)) & 0xFF);
        return b;
    };
    QByteArray packet("\x03vorbis");
    packet += le32(6) + "vendor";
    const QByteArray a = "ARTIST=" + artist;
    const QByteArray t = "title=" + title;
    packet += le32(2) + le32(static_cast<std::uint32_t>(a.size())) + a + le32(static_cast<std::uint32_t>(t.size())) + t;
    return packet;
}

// A logical stream's pages: the identification and comment headers (pages 0 and
// 1), then its audio pages numbered on from 2.
QByteArray ogg_stream(std::uint32_t serial, const QByteArray& artist, const QByteArray& title, int audio_pages)
{
    QByteArray stream = ogg_page(true, serial, QByteArray("\x01vorbis", 7) + QByteArray(23, 'i'));
    stream += ogg_page(false, serial, vorbis_comments(artist, title), 1);
    for (int i = 0; i < audio_pages; ++i)
        stream += ogg_page(false, serial, QByteArray(600 + i, static_cast<char>(i)), static_cast<std::uint32_t>(i + 2));
    return stream;
}

} // namespace

// The new stream's title comes in its second page, so its first page has to be held until the
// comments are read and then go out behind the next_file. Comparing the second file with the whole
// of two checks that order.
TEST(StreamSplitter, ChainedOggIsCutWhereANewStreamBeginsAndNamedByItsComments)
{
    const QByteArray one = ogg_stream(1, "A", "One", 5);
    const QByteArray two = ogg_stream(2, "B", "Two", 4);
    for (const int chunk : {1, 100, 5000}) {
        StreamSplitter splitter(Format::ogg, std::nullopt);
        splitter.begin_connection(0);
        const Files files = split(splitter, one + two, chunk);
        ASSERT_EQ(files.bytes.size(), 2u) << chunk;
        EXPECT_EQ(files.bytes[0], one);
        EXPECT_EQ(files.bytes[1], two);
        EXPECT_EQ(files.titles[1], QStringLiteral("B - Two"));
        EXPECT_TRUE(splitter.has_own_titles());
    }
    // Without an artist the title stands alone, with no separator in front.
    EXPECT_EQ(frame_scanner::ogg_comment_title(vorbis_comments("", "Only")), QStringLiteral("Only"));
    // The vendor length claims 2147483647 bytes in a packet that ends right there; the reader has
    // to hold it against what is left and give no title.
    EXPECT_FALSE(frame_scanner::ogg_comment_title(QByteArray("\x03vorbis\xff\xff\xff\x7f", 11)).has_value());
}

TEST(StreamSplitter, AnOggReconnectionLeavesOutThePagesItRepeats)
{
    // A server sends a new listener the stream's header pages, then what it keeps
    // of its recent past: from page 4 here, while pages up to 6 were written.
    const QByteArray stream = ogg_stream(1, "A", "One", 12);
    const auto pages_before = [&](int page) {
        qsizetype at = 0;
        for (int i = 0; i < page; ++i)
            at += frame_scanner::read_header(Format::ogg, bytes_of(stream, at), static_cast<std::size_t>(stream.size() - at))->length;
        return at;
    };
    const QByteArray first = stream.first(pages_before(7) + 100); // the drop cut page 7
    const QByteArray second = stream.first(pages_before(2)) + stream.sliced(pages_before(4));
    for (const bool stop_inside_the_repeat : {false, true}) {
        StreamSplitter splitter(Format::ogg, QStringLiteral("A - One"));
        std::vector<Action> actions;
        splitter.begin_connection(0);
        splitter.feed(first.constData(), static_cast<std::size_t>(first.size()), actions);
        splitter.begin_connection(0);
        const QByteArray part = stop_inside_the_repeat ? second.first(pages_before(2) + 200) : second;
        splitter.feed(part.constData(), static_cast<std::size_t>(part.size()), actions);
        splitter.finish(actions);
        Files files;
        collect(actions, files);
        ASSERT_EQ(files.bytes.size(), 1u) << stop_inside_the_repeat;
        EXPECT_TRUE(files.gaps.empty());
        EXPECT_TRUE(files.joined() == (stop_inside_the_repeat ? stream.first(pages_before(7)) : stream))
            << stop_inside_the_repeat;
    }
}

TEST(StreamSplitter, JunkInsideANewOggStreamStaysInItsPlace)
{
    // The junk comes while the new stream's first page waits for its comments: it
    // went out ahead of that page, into the file before.
    const QByteArray one = ogg_stream(1, "A", "One", 3);
    QByteArray two = ogg_stream(2, "B", "Two", 3);
    // Built like the first page in ogg_stream, so its size is the offset of the second: 27 header
    // bytes, one lacing value and 30 bytes of packet make 58. The two must be changed together.
    const qsizetype second_page = ogg_page(true, 2, QByteArray("\x01vorbis", 7) + QByteArray(23, 'i')).size();
    two.insert(second_page, "junk between pages");
    for (const int chunk : {1, 100, 5000}) {
        StreamSplitter splitter(Format::ogg, std::nullopt);
        splitter.begin_connection(0);
        const Files files = split(splitter, one + two, chunk);
        ASSERT_EQ(files.bytes.size(), 2u) << chunk;
        EXPECT_EQ(files.bytes[0], one) << chunk;
        EXPECT_EQ(files.bytes[1], two) << chunk;
        EXPECT_EQ(files.titles[1], QStringLiteral("B - Two")) << chunk;
    }
}


TEST(StreamSplitter, TimedTitlesCutAtTheirFrameOnceEach)
{
    // A segmented station's audio arrives in whole frames, its titles at the byte of
    // the frame they start with: the first one names the file, a repeat cuts nothing.
    StreamSplitter splitter(Format::adts, std::nullopt);
    splitter.begin_connection(0);
    QByteArray audio;
    for (int i = 0; i < 12; ++i)
        audio += adts_frame(i);
    const QString first = meta_from_comments(QStringLiteral("Ария"), QStringLiteral("Ангел"));
    const QString second = meta_from_comments({}, QStringLiteral("Второй"));
    std::vector<Action> actions;
    splitter.feed_titled(QByteArrayView(audio).first(6 * 300), {{0, first}, {3 * 300, first}}, actions);
    splitter.feed_titled(QByteArrayView(audio).sliced(6 * 300), {{0, first}, {2 * 300, second}, {6 * 300, second}}, actions);
    splitter.finish(actions);
    Files files;
    collect(actions, files);
    ASSERT_EQ(files.bytes.size(), 2u);
    EXPECT_EQ(files.titles[1], QStringLiteral("Второй"));
    EXPECT_EQ(files.bytes[0], audio.first(8 * 300));
    EXPECT_EQ(files.joined(), audio);
    EXPECT_EQ(splitter.current_title(), QStringLiteral("Второй"));
    EXPECT_TRUE(splitter.has_own_titles());
}

namespace {

// A stream of `count` frames of a format and the offsets where they begin.
struct Frames {
    QByteArray bytes;
    std::vector<qsizetype> starts;
    qsizetype next_start(qsizetype at) const
    {
        for (const qsizetype start : starts) {
            if (start >= at)
                return start;
        }
        return bytes.size();
    }
};

Frames frames_of(Format format, int count)
{
    Frames f;
    for (int i = 0; i < count; ++i) {
        f.starts.push_back(f.bytes.size());
        if (format == Format::mp3)
            f.bytes += mp3_frame(i, i % 3 == 0);
        else if (format == Format::adts)
            f.bytes += adts_frame(i, 200 + i % 50);
        else
            f.bytes += QByteArray(300, static_cast<char>(i & 0x7F));
    }
    return f;
}

} // namespace

TEST(StreamSplitter, AReconnectionLeavesOutWhatTheServerRepeats)
{
    // The first connection drops mid-frame; the second bursts the recent past again,
    // from mid-frame, with titles of its own: an older title inside the repeat,
    // then the title that plays, then a change after the drop.
    const int metaint = 1000;
    for (const Format format : {Format::mp3, Format::adts, Format::raw}) {
        const Frames stream = frames_of(format, 400);
        const qsizetype dropped = stream.starts[200] + 77;
        const qsizetype resumed = stream.starts[150] + 33;
        const QByteArray first = stream.bytes.first(dropped);
        const QByteArray second = stream.bytes.sliced(resumed);
        // Blocks of the second connection at audio 1000, 2000, ...: the repeat is
        // 50 frames, so blocks 0 and 5 fall inside it and block 40 after it.
        const QByteArray first_body = with_icy(first, metaint, {{0, "A - One"}});
        const QByteArray second_body = with_icy(second, metaint, {{0, "Z - Old"}, {5, "A - One"}, {40, "B - Two"}});
        for (const int chunk : {700, 16384}) {
            StreamSplitter splitter(format, QStringLiteral("A - One"));
            std::vector<Action> actions;
            splitter.begin_connection(metaint);
            for (qsizetype at = 0; at < first_body.size(); at += chunk)
                splitter.feed(first_body.constData() + at, static_cast<std::size_t>(std::min<qsizetype>(chunk, first_body.size() - at)), actions);
            splitter.begin_connection(metaint);
            Files files = split(splitter, second_body, chunk);
            Files before;
            collect(actions, before);
            ASSERT_EQ(before.bytes.size(), 1u);
            files.bytes.front().prepend(before.bytes.front());
            const std::string what = std::to_string(static_cast<int>(format)) + " " + std::to_string(chunk);
            ASSERT_EQ(files.bytes.size(), 2u) << what;
            EXPECT_TRUE(files.gaps.empty()) << what;
            EXPECT_EQ(files.titles[1], QStringLiteral("B - Two")) << what;
            // Nothing twice, nothing missing, in whole frames; the cut on the
            // first frame at or after the change's place in the second connection.
            EXPECT_TRUE(files.joined() == stream.bytes) << what;
            const qsizetype change = resumed + 41 * metaint;
            EXPECT_EQ(files.bytes[0].size(), format == Format::raw ? change : stream.next_start(change)) << what;
        }
    }
}

TEST(StreamSplitter, AGapIsToldAndTheTitleAfterItDecidesTheFile)
{
    const Frames stream = frames_of(Format::mp3, 400);
    const QByteArray first = stream.bytes.first(stream.starts[100] + 10);
    const qsizetype resumed = stream.starts[300] + 200; // long after the drop
    const QByteArray second = stream.bytes.sliced(resumed);
    const struct {
        const char* title_after;
        std::size_t files;
    } cases[] = {{"A - One", 1}, {"B - Two", 2}};
    for (const auto& c : cases) {
        StreamSplitter splitter(Format::mp3, QStringLiteral("A - One"));
        splitter.begin_connection(1000);
        Files files = split(splitter, with_icy(first, 1000, {{0, "A - One"}}), 4096, false);
        splitter.begin_connection(1000);
        // The station names what plays now in its first block, over older audio.
        const Files after = split(splitter, with_icy(second, 1000, {{0, c.title_after}}), 4096);
        ASSERT_EQ(after.bytes.size(), c.files) << c.title_after;
        ASSERT_EQ(after.gaps, std::vector<std::size_t>{0}) << c.title_after;
        EXPECT_EQ(files.bytes.size(), 1u);
        QByteArray joined = files.joined() + after.joined();
        EXPECT_TRUE(joined == stream.bytes.first(stream.starts[100]) + stream.bytes.sliced(stream.starts[301]))
            << c.title_after;
        if (c.files == 2) {
            EXPECT_TRUE(after.bytes[0].isEmpty());
            EXPECT_EQ(after.titles[1], QStringLiteral("B - Two"));
        }
    }
}

TEST(StreamSplitter, AConnectionShorterThanTheJoinWindowAfterAGapIsKept)
{
    // A station that closes every connection after a few seconds, and a wait that
    // has grown longer than its burst: each connection's audio starts after a gap
    // and ends before it could have met what was written.
    const Frames stream = frames_of(Format::mp3, 1200);
    const qsizetype short_bytes = 40 * 1024;
    ASSERT_LT(short_bytes, StreamSplitter::k_join_window);
    const qsizetype second_at = stream.starts[300] + 100;
    const QByteArray first = stream.bytes.first(stream.starts[100] + 10);
    const QByteArray second = stream.bytes.sliced(second_at, short_bytes);
    const struct {
        const char* what;
        bool ended;          // the connection's end is told before the next begins
        qsizetype third_at;  // where the third connection's audio begins
        int gaps;
    } cases[] = {
        {"a gap, then another", true, stream.starts[800] + 5, 2},
        {"a gap, then another, the end untold", false, stream.starts[800] + 5, 2},
        {"a gap, then a repeat", true, second_at + short_bytes - 9000, 1},
        {"a gap, then a repeat, the end untold", false, second_at + short_bytes - 9000, 1},
    };
    for (const auto& c : cases) {
        const QByteArray third = stream.bytes.sliced(c.third_at, short_bytes);
        StreamSplitter splitter(Format::mp3, QStringLiteral("A"));
        std::vector<Action> actions;
        for (const QByteArray* body : {&first, &second, &third}) {
            splitter.begin_connection(0);
            splitter.feed(body->constData(), static_cast<std::size_t>(body->size()), actions);
            if (c.ended)
                splitter.end_connection(actions);
        }
        splitter.finish(actions);
        Files files;
        collect(actions, files);
        ASSERT_EQ(files.bytes.size(), 1u) << c.what;
        EXPECT_EQ(static_cast<int>(files.gaps.size()), c.gaps) << c.what;
        // Every whole frame that came, once, in the order the station sent them.
        const qsizetype second_from = stream.next_start(second_at);
        QByteArray expected = stream.bytes.first(stream.starts[100]);
        auto whole_until = [&](qsizetype from, qsizetype end) {
            // The last frame that ends at or before `end`.
            qsizetype to = from;
            for (const qsizetype start : stream.starts) {
                const qsizetype next = stream.next_start(start + 1);
                if (start >= from && next <= end)
                    to = next;
            }
            return stream.bytes.sliced(from, to - from);
        };
        if (c.gaps == 2) {
            expected += whole_until(second_from, second_at + short_bytes);
            expected += whole_until(stream.next_start(c.third_at), c.third_at + short_bytes);
        } else {
            expected += whole_until(second_from, c.third_at + short_bytes);
        }
        EXPECT_TRUE(files.joined() == expected) << c.what << ": " << files.joined().size() << " bytes written, "
                                                << expected.size() << " expected";
        if (c.ended) {
            // Told at once, the audio is on its way to the file before the next try.
            std::vector<Action> told;
            StreamSplitter at_once(Format::mp3, QStringLiteral("A"));
            at_once.begin_connection(0);
            at_once.feed(first.constData(), static_cast<std::size_t>(first.size()), told);
            at_once.begin_connection(0);
            at_once.feed(second.constData(), static_cast<std::size_t>(second.size()), told);
            at_once.end_connection(told);
            Files so_far;
            collect(told, so_far);
            EXPECT_EQ(so_far.gaps.size(), 1u) << c.what;
            EXPECT_GT(so_far.joined().size(), first.size()) << c.what;
        }
    }
}

TEST(StreamSplitter, ATitleOnAFrameStartCutsAtThatFrame)
{
    // The title changes exactly where a frame begins: told by the player after
    // three whole frames, or by the station's block after six (its first block, after
    // three, names what played from the start).
    for (const Format format : {Format::adts, Format::raw, Format::mp3}) {
        QByteArray audio;
        const int size = format == Format::mp3 ? 417 : 300;
        for (int i = 0; i < 12; ++i)
            audio += format == Format::adts ? adts_frame(i, size) : format == Format::mp3 ? mp3_frame(i) : QByteArray(size, static_cast<char>(i));
        for (const bool from_the_player : {true, false}) {
            StreamSplitter splitter(format, QStringLiteral("A"));
            std::vector<Action> actions;
            const qsizetype boundary = (from_the_player ? 3 : 6) * size;
            if (from_the_player) {
                splitter.begin_connection(0);
                splitter.feed(audio.constData(), static_cast<std::size_t>(boundary), actions);
                splitter.cut_at_next_frame(QStringLiteral("B"));
                splitter.feed(audio.constData() + boundary, static_cast<std::size_t>(audio.size() - boundary), actions);
            } else {
                splitter.begin_connection(3 * size);
                const QByteArray body = with_icy(audio, 3 * size, {{0, "A"}, {1, "B"}});
                splitter.feed(body.constData(), static_cast<std::size_t>(body.size()), actions);
            }
            splitter.finish(actions);
            Files files;
            collect(actions, files);
            const std::string what = std::to_string(static_cast<int>(format)) + (from_the_player ? " player" : " block");
            ASSERT_EQ(files.bytes.size(), 2u) << what;
            EXPECT_EQ(files.bytes[0].size(), boundary) << what;
            EXPECT_EQ(files.titles[1], QStringLiteral("B")) << what;
            EXPECT_TRUE(files.joined() == audio) << what;
        }
    }
}

TEST(StreamSplitter, TheFirstFileTakesTheTitleTheStreamGivesItsAudio)
{
    QByteArray audio;
    for (int i = 0; i < 40; ++i)
        audio += mp3_frame(i);
    const struct {
        const char* what;
        std::optional<QString> named;                 // what the first file was named after
        std::vector<std::pair<int, QByteArray>> blocks;
        std::vector<QString> renames;
        std::size_t files;
    } cases[] = {
        {"the player was behind", QStringLiteral("A - Old"), {{0, "B - New"}, {8, "C - Next"}}, {"B - New"}, 2},
        {"the player was right", QStringLiteral("A - Old"), {{0, ""}, {1, "A - Old"}}, {}, 1},
        {"no title when it began", std::nullopt, {{0, ""}, {2, "B - New"}}, {"B - New"}, 1},
    };
    for (const auto& c : cases) {
        StreamSplitter splitter(Format::mp3, c.named);
        splitter.begin_connection(1000);
        const Files files = split(splitter, with_icy(audio, 1000, c.blocks), 777);
        EXPECT_EQ(files.renames, c.renames) << c.what;
        EXPECT_EQ(files.bytes.size(), c.files) << c.what;
        EXPECT_TRUE(files.joined() == audio) << c.what;
    }
    // The first title can come only after a reconnection: it still names the file.
    StreamSplitter splitter(Format::mp3, QStringLiteral("A - Old"));
    splitter.begin_connection(0);
    Files files = split(splitter, audio.first(5000), 1000, false);
    splitter.begin_connection(1000);
    const Files after = split(splitter, with_icy(audio.sliced(3000), 1000, {{0, "B - New"}}), 1000);
    EXPECT_EQ(after.renames, std::vector<QString>{QStringLiteral("B - New")});
    EXPECT_EQ(after.bytes.size(), 1u);

    // An Ogg stream names its audio in its comment header, or leaves it unnamed
    // (the time then names the file).
    const struct {
        QByteArray artist;
        QByteArray title;
        std::vector<QString> renames;
    } ogg_cases[] = {{"A", "One", {QStringLiteral("A - One")}}, {"", "", {QString()}}, {"Z", "Old", {}}};
    for (const auto& c : ogg_cases) {
        StreamSplitter ogg(Format::ogg, QStringLiteral("Z - Old"));
        ogg.begin_connection(0);
        const Files named = split(ogg, ogg_stream(1, c.artist, c.title, 4), 500);
        EXPECT_EQ(named.renames, c.renames) << c.title.constData();
        EXPECT_EQ(named.bytes.size(), 1u);
    }
}
