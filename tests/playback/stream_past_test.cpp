/*
 * Checks the store of bytes already received from a stream, the reader laid over it, and the
 * search for the first mp3 frame in a stretch of bytes. Positions count from the start of the
 * stream and keep growing when old bytes are dropped, so a test can work out the byte expected at
 * any of them. Times are passed in with each append, which lets data age without waiting. Titles
 * are kept by position beside the bytes and can outlast the place where they began.
 */
#include "playback/stream_buffer.h"
#include "playback/stream_past.h"
#include "recording/frame_scanner.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Bytes whose value tells their position, so a wrong offset shows at once.
QByteArray numbered(std::int64_t from, std::size_t size)
{
    QByteArray out(static_cast<qsizetype>(size), '\0');
    // Values run from 0 to 250, so position 252 holds 1. As 251 is prime, an offset wrong by a
    // power of two changes the value. from must not be negative, or the remainder would be too.
    for (std::size_t i = 0; i < size; ++i)
        out[static_cast<qsizetype>(i)] = static_cast<char>((from + static_cast<std::int64_t>(i)) % 251);
    return out;
}

void append_numbered(StreamPast& past, std::size_t size, std::int64_t now_ms)
{
    // end() is read before the append, so the new bytes get the values of the positions they are
    // about to take.
    const QByteArray bytes = numbered(past.end(), size);
    past.append(bytes.constData(), static_cast<std::size_t>(bytes.size()), now_ms);
}

constexpr std::size_t k_chunk = StreamPast::k_chunk_bytes;

} // namespace

TEST(StreamPast, CopiesAnyStretchAcrossChunksAndClipsToWhatIsKept)
{
    StreamPast past;
    append_numbered(past, 1000, 0);
    append_numbered(past, 2 * k_chunk, 10); // crosses two chunk edges
    append_numbered(past, 77, 20);
    const std::int64_t end = static_cast<std::int64_t>(1077 + 2 * k_chunk);
    ASSERT_EQ(past.end(), end);

    const struct {
        std::int64_t from;
        std::size_t size;
        std::size_t expected;
    } cases[] = {
        {0, 10, 10},
        {static_cast<std::int64_t>(k_chunk) - 5, 10, 10},     // across a chunk edge
        {5, 2 * k_chunk + 10, 2 * k_chunk + 10},               // across two
        {end - 3, 10, 3},                                      // clipped at the end
        {end, 10, 0},
        {-1, 10, 10}, // before the oldest: from the oldest
    };
    for (const auto& c : cases) {
        const QByteArray got = past.bytes(c.from, c.size);
        EXPECT_EQ(static_cast<std::size_t>(got.size()), c.expected) << c.from;
        // At -1 only the length is compared: numbered(-1, ...) would begin with a byte that was
        // never stored.
        if (c.from >= 0) {
            EXPECT_EQ(got, numbered(c.from, static_cast<std::size_t>(got.size()))) << c.from;
        }
    }
}

TEST(StreamPast, LetsGoOfWholeOldChunksByAgeAndBySizeButKeepsTheNewest)
{
    StreamPast past;
    append_numbered(past, k_chunk, 1000);
    append_numbered(past, k_chunk, 2000);
    append_numbered(past, k_chunk / 2, 3000);

    // The second argument is compared with the append times themselves: 500 lies before all three
    // chunks, while 1500 lies between the first chunk's 1000 and the second's 2000, so one chunk
    // goes. The result tells whether anything was dropped.
    EXPECT_FALSE(past.trim(10 * k_chunk, 500)); // nothing old, nothing too much
    EXPECT_TRUE(past.trim(10 * k_chunk, 1500)); // the first chunk is older than 1.5 s
    EXPECT_EQ(past.begin(), static_cast<std::int64_t>(k_chunk));
    EXPECT_EQ(past.bytes(past.begin(), 16), numbered(past.begin(), 16));

    EXPECT_TRUE(past.trim(1, 0)); // too big: down to the newest chunk, never below
    EXPECT_EQ(past.begin(), static_cast<std::int64_t>(2 * k_chunk));
    EXPECT_EQ(past.size(), k_chunk / 2);
    // Half a chunk of bytes still takes a whole chunk of memory, as dropping works by chunk.
    EXPECT_EQ(past.allocated(), k_chunk);
    EXPECT_FALSE(past.trim(0, 1 << 30));
}

TEST(StreamPast, KnowsWhereTheTitleHeardBeganOnlyWhenItSawItBegin)
{
    StreamPast past;
    // The flag tells whether the title was seen to begin here. A title is placed at the current
    // end, so the 100-byte appends put them at 0, 100, 300 and 400.
    past.add_title("StreamTitle='';", false);
    append_numbered(past, 100, 0);
    past.add_title("StreamTitle='Already playing';", false);
    append_numbered(past, 100, 0);
    // If the repeat counted, position 250 below would report a start at 200.
    past.add_title("StreamTitle='Already playing';", true); // repeated: no change
    append_numbered(past, 100, 0);
    past.add_title("StreamTitle='Next song';", true);
    append_numbered(past, 100, 0);
    // A title told for a place before the last one's comes too late to count.
    past.add_title_at(250, "StreamTitle='Too late';", true);
    past.add_title("StreamTitle='Wrong';", true);
    past.add_title("StreamTitle='Last song';", true); // two at one place: the last counts
    append_numbered(past, 100, 0);

    const struct {
        std::int64_t heard;
        const char* title;
        std::optional<std::int64_t> start;
    } cases[] = {
        {0, "StreamTitle='';", std::nullopt},
        {150, "StreamTitle='Already playing';", std::nullopt}, // began before the connection
        {250, "StreamTitle='Already playing';", std::nullopt},
        {300, "StreamTitle='Next song';", 300},
        {399, "StreamTitle='Next song';", 300},
        {450, "StreamTitle='Last song';", 400},
    };
    for (const auto& c : cases) {
        const StreamPast::Title* title = past.title_at(c.heard);
        ASSERT_NE(title, nullptr) << c.heard;
        EXPECT_EQ(title->text, QByteArray(c.title)) << c.heard;
        EXPECT_EQ(past.title_start(c.heard), c.start) << c.heard;
    }
    // The search is strictly past the given position: from 350 it finds the title at 400, from 400
    // itself none.
    ASSERT_NE(past.title_after(350), nullptr);
    EXPECT_EQ(past.title_after(350)->position, 400);
    EXPECT_EQ(past.title_after(400), nullptr);
}

TEST(StreamPast, ATitleWhoseBeginningWasLetGoHasNoStartButStillNamesTheOldestAudio)
{
    StreamPast past;
    past.add_title("StreamTitle='First';", false);
    append_numbered(past, 10, 0);
    past.add_title("StreamTitle='Second';", true);
    append_numbered(past, 2 * k_chunk, 0);
    // The second title began at 10, inside the chunk dropped here. It must still name the oldest
    // audio kept, but 10 can't be given as its start, since no byte is left there to go back to.
    past.drop_before(static_cast<std::int64_t>(k_chunk));
    ASSERT_NE(past.title_at(past.begin()), nullptr);
    EXPECT_EQ(past.title_at(past.begin())->text, QByteArray("StreamTitle='Second';"));
    EXPECT_EQ(past.title_start(past.begin()), std::nullopt);
}

TEST(StreamPast, FindsTheFirstWholeFrameWhereAFollowerConfirmsIt)
{
    // MPEG-1 layer III, 128 kbit/s, 44.1 kHz: 417-byte frames.
    const QByteArray header("\xFF\xFB\x90\x00", 4);
    QByteArray frame = header + QByteArray(413, '\x11');
    // A false sync in the junk before the first frame: its follower is no frame.
    const QByteArray junk = QByteArray("\x01\x02", 2) + header + QByteArray(30, '\x22');
    // The junk is 36 bytes with its false sync at 2, so a follower would have to start at 2 + 417
    // = 419, which is filler inside the real frame. In the third row the real frame ends at 36 +
    // 417 = 453, where the bytes end too.
    const struct {
        const char* name;
        QByteArray bytes;
        std::optional<qsizetype> at;
    } cases[] = {
        {"starts on a frame", frame + frame, 0},
        {"junk and a false sync first", junk + frame + frame, junk.size()},
        {"a frame without its follower", junk + frame, std::nullopt},
        {"nothing", QByteArray(1000, '\0'), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(first_whole_frame(frame_scanner::Format::mp3, c.bytes), c.at) << c.name;
}

TEST(StreamBuffer, AStationIsNeverHeldBackButAFileWaitsForTheDecoder)
{
    const struct {
        const char* name;
        bool past;
        bool live;
        bool takes_more;
    } cases[] = {
        {"a station with a past", true, true, true},
        {"a file with a past", true, false, false},
        {"a station without a past", false, true, false},
    };
    for (const auto& c : cases) {
        StreamBuffer buffer({1000, c.past ? std::size_t{1} << 20 : 0, 600000});
        buffer.set_live(c.live);
        const QByteArray bytes = numbered(0, 900);
        buffer.append(bytes.constData(), 900, 0);
        // 900 unread bytes and 200 more pass the limit of 1000. Being live lifts that limit only
        // together with a past, as the last row shows.
        EXPECT_EQ(buffer.takes(200), c.takes_more) << c.name;
        char into[900];
        EXPECT_EQ(buffer.read(into, 900), 900u);
        EXPECT_TRUE(buffer.takes(200)) << c.name;
        // What was read stays only with a past.
        EXPECT_EQ(buffer.span().begin, c.past ? 0 : 900) << c.name;
    }
}

TEST(StreamBuffer, ReadsGoOnWhereTheyWereMovedAndAPauseLongerThanThePastGoesOnAtItsOldestByte)
{
    StreamBuffer buffer({1 << 20, 2 * k_chunk, 600000});
    const QByteArray first = numbered(0, k_chunk);
    buffer.append(first.constData(), k_chunk, 0);
    char into[64];
    buffer.read(into, 64);
    EXPECT_EQ(buffer.seek(10, "HEAD"), 10);
    EXPECT_EQ(buffer.peek(8), QByteArray("HEAD") + numbered(10, 4));
    EXPECT_EQ(buffer.read(into, 64), 4u) << "the prefix first, alone";
    // The prefix takes up no stream positions: reading starts at 10, and these five bytes move it
    // to 15.
    EXPECT_EQ(buffer.read(into, 5), 5u);
    EXPECT_EQ(QByteArray(into, 5), numbered(10, 5));
    EXPECT_FALSE(buffer.take_fell_behind());

    // Held at 15 while three more chunks come: the oldest go, and the reads with them.
    const QByteArray more = numbered(k_chunk, 3 * k_chunk);
    // Four chunks have come in and the past holds two, so position 15 is gone. The flag reports
    // this once and is cleared by being read.
    buffer.append(more.constData(), static_cast<std::size_t>(more.size()), 1000);
    EXPECT_TRUE(buffer.take_fell_behind());
    EXPECT_FALSE(buffer.take_fell_behind());
    EXPECT_EQ(buffer.span().read, buffer.span().begin);
    EXPECT_EQ(buffer.read(into, 4), 4u);
    EXPECT_EQ(QByteArray(into, 4), numbered(buffer.span().begin, 4));
}
