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
    QByteArray frame(padded ? 418 : 417, static_cast<char>(number & 0x7F));
    frame[0] = static_cast<char>(0xFF);
    frame[1] = static_cast<char>(0xFB);
    frame[2] = static_cast<char>(padded ? 0x92 : 0x90);
    frame[3] = 0x00;
    return frame;
}

// AAC LC, 44.1 kHz stereo, no CRC.
QByteArray adts_frame(int number, int length = 300)
{
    // A length shorter than the header still gets the whole header written.
    QByteArray frame(std::max(length, 7), static_cast<char>(number & 0x7F));
    const unsigned char header[7] = {0xFF, 0xF1, 0x50, static_cast<unsigned char>(0x80 | ((length >> 11) & 3)),
                                     static_cast<unsigned char>((length >> 3) & 0xFF),
                                     static_cast<unsigned char>(((length & 7) << 5) | 0x1F), 0xFC};
    for (int i = 0; i < 7; ++i)
        frame[i] = static_cast<char>(header[i]);
    return frame;
}

// The audio as the server sends it, a metadata block after every `metaint` bytes;
// titles[i] (when set) is the block that follows the i-th stretch of audio.
QByteArray with_icy(const QByteArray& audio, int metaint, const std::vector<std::pair<int, QByteArray>>& titles)
{
    QByteArray body;
    int block = 0;
    for (qsizetype at = 0; at < audio.size(); at += metaint, ++block) {
        body += audio.mid(at, metaint);
        if (at + metaint > audio.size())
            break;
        QByteArray text;
        for (const auto& [index, title] : titles) {
            if (index == block)
                text = "StreamTitle='" + title + "';";
        }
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
        } else {
            if (files.bytes.empty()) {
                files.bytes.emplace_back();
                files.titles.emplace_back();
            }
            files.bytes.back() += action.bytes;
        }
    }
}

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
        EXPECT_EQ(header ? header->length : 0, c.length) << c.header.toHex().constData();
    }
}

TEST(StreamSplitter, FilesLaidEndToEndAreTheAudioFromTheFirstFrame)
{
    // The burst starts mid-frame; titles change after blocks 3 and 7.
    QByteArray audio = mp3_frame(0).sliced(100);
    std::vector<qsizetype> starts;
    for (int i = 1; i <= 40; ++i) {
        starts.push_back(audio.size());
        audio += mp3_frame(i, i % 3 == 0);
    }
    const int metaint = 1000;
    const QByteArray body = with_icy(audio, metaint, {{0, "A - One"}, {3, "B - Two"}, {7, "C - Three"}});
    for (const int chunk : {1, 7, 1025, 4096, 100000}) {
        StreamSplitter splitter(Format::mp3, QStringLiteral("A - One"));
        splitter.begin_connection(metaint);
        const Files files = split(splitter, body, chunk);
        ASSERT_EQ(files.bytes.size(), 3u) << chunk;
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
        EXPECT_EQ(files.bytes[0].size(), first_frame_after(4 * metaint) - starts.front()) << chunk;
        EXPECT_EQ(files.bytes[0].size() + files.bytes[1].size(), first_frame_after(8 * metaint) - starts.front());
        for (const QByteArray& file : files.bytes)
            EXPECT_TRUE(file.startsWith("\xFF\xFB")) << chunk;
    }
}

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

TEST(StreamSplitter, AReconnectionGoesOnInTheSameFileFromAWholeFrame)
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
}

TEST(StreamSplitter, StopKeepsEveryByteReceived)
{
    QByteArray audio;
    for (int i = 0; i < 5; ++i)
        audio += mp3_frame(i);
    audio.chop(100);
    StreamSplitter splitter(Format::mp3, std::nullopt);
    splitter.begin_connection(0);
    EXPECT_EQ(split(splitter, audio, 999).joined(), audio);
}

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

// An Ogg page with one packet (lacing values as needed).
QByteArray ogg_page(bool first_of_stream, std::uint32_t serial, const QByteArray& packet)
{
    QByteArray page("OggS");
    page += '\0';
    page += static_cast<char>(first_of_stream ? 0x02 : 0x00);
    page += QByteArray(8, '\0');
    for (int i = 0; i < 4; ++i)
        page += static_cast<char>((serial >> (8 * i)) & 0xFF);
    page += QByteArray(8, '\0');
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
    return page;
}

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

QByteArray ogg_stream(std::uint32_t serial, const QByteArray& artist, const QByteArray& title, int audio_pages)
{
    QByteArray stream = ogg_page(true, serial, QByteArray("\x01vorbis", 7) + QByteArray(23, 'i'));
    stream += ogg_page(false, serial, vorbis_comments(artist, title));
    for (int i = 0; i < audio_pages; ++i)
        stream += ogg_page(false, serial, QByteArray(600 + i, static_cast<char>(i)));
    return stream;
}

} // namespace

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
    EXPECT_EQ(frame_scanner::ogg_comment_title(vorbis_comments("", "Only")), QStringLiteral("Only"));
    EXPECT_FALSE(frame_scanner::ogg_comment_title(QByteArray("\x03vorbis\xff\xff\xff\x7f", 11)).has_value());
}

TEST(StreamSplitter, AnOggReconnectionStaysInTheSameFile)
{
    const QByteArray one = ogg_stream(1, "A", "One", 3);
    StreamSplitter splitter(Format::ogg, std::nullopt);
    std::vector<Action> actions;
    splitter.begin_connection(0);
    splitter.feed(one.constData(), static_cast<std::size_t>(one.size()), actions);
    splitter.begin_connection(0);
    splitter.feed(one.constData(), static_cast<std::size_t>(one.size()), actions);
    splitter.finish(actions);
    Files files;
    collect(actions, files);
    ASSERT_EQ(files.bytes.size(), 1u);
    EXPECT_EQ(files.joined(), one + one);
}

TEST(StreamSplitter, JunkInsideANewOggStreamStaysInItsPlace)
{
    // The junk comes while the new stream's first page waits for its comments: it
    // went out ahead of that page, into the file before.
    const QByteArray one = ogg_stream(1, "A", "One", 3);
    QByteArray two = ogg_stream(2, "B", "Two", 3);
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
