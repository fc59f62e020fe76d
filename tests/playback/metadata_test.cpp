/*
 * Checks the text side of playback: separating ICY metadata from audio bytes, finding the title in
 * a metadata text, cleaning and splitting that title, and wording engine errors. Most tests are
 * tables of literals run through one function, with the failing row printed. The ICY test instead
 * builds a body together with the audio expected from it, then feeds the body in pieces of several
 * sizes to a fresh parser and sink. No test depends on what another has left behind.
 */
#include "playback/engine_error_texts.h"
#include "playback/icy_parser.h"
#include "playback/stream_title.h"

#include <QFile>
#include <gtest/gtest.h>

#include <vector>

TEST(StreamTitle, TakesTheFirstQuotedValueAfterTheFirstEquals)
{
    // The value opens at the first quote after the first equals sign and closes at a quote
    // followed by a semicolon or by the end of the text. In "Guns N' Roses - Patience" the quote
    // after N is followed by a blank, so the value runs on. Only when no closing quote of that
    // kind exists does the next quote end it, which leaves "Guns N".
    const struct {
        const char* meta;
        const char* title; // nullptr: no title
    } cases[] = {
        {"StreamTitle='A - B';StreamUrl='x';", "A - B"},
        {"StreamTitle='A - B';", "A - B"},
        {"StreamTitle='';", ""},
        // Servers do not escape quotes: the value ends where its field does.
        {"StreamTitle='Guns N' Roses - Patience';", "Guns N' Roses - Patience"},
        {"StreamTitle='AC/DC - Don't Stop';StreamUrl='http://x/';", "AC/DC - Don't Stop"},
        {"StreamTitle='It's';", "It's"},
        {"StreamTitle='Rock 'n' Roll'", "Rock 'n' Roll"},
        {"StreamTitle='Guns N' Roses", "Guns N"}, // no end of the field: the next quote ends it
        {"StreamTitle=A - B;", nullptr},                       // no quotes
        {"StreamTitle='unterminated", nullptr},
        {"no equals sign 'A'", nullptr},
        {"", nullptr},
        {"StreamUrl='u';StreamTitle='t';", "u"}, // only the first value counts, whichever key
        {"k=v;StreamTitle='T';", "T"},           // the quote search starts after the first "="
        {"StreamTitle='Сплин - Романс';", "Сплин - Романс"},
    };
    for (const auto& c : cases) {
        const auto title = title_from_meta(QString::fromUtf8(c.meta));
        if (c.title == nullptr)
            EXPECT_FALSE(title.has_value()) << c.meta;
        else
            EXPECT_EQ(title.value_or(QStringLiteral("<none>")), QString::fromUtf8(c.title)) << c.meta;
    }
}

TEST(StreamTitle, ReplacesCharactersUnsafeInFileNames)
{
    EXPECT_EQ(clean_title(QStringLiteral("Artist/Band - Song")), QStringLiteral("Artist_Band - Song"));
    // Each of the eight characters is replaced by one underscore, so the length stays the same.
    EXPECT_EQ(clean_title(QStringLiteral(R"(a:b*c@d\e/f>g<h'i)")), QStringLiteral("a_b_c_d_e_f_g_h_i"));
    // Question marks, double quotes and bars are not in the replaced set and must come through.
    EXPECT_EQ(clean_title(QStringLiteral("Plain? \"text\" | ok")), QStringLiteral("Plain? \"text\" | ok"));
}

TEST(StreamTitle, CommentTitlesAreTakenAsTheyAre)
{
    // The separator is added only when both parts are present, so a lone artist or title stands
    // without a dash. The last row holds "';", which would end an ICY field after "It's ".
    const struct {
        const char* artist;
        const char* title;
        const char* seen; // nullptr: no title
    } cases[] = {
        {"A", "B", "A - B"},
        {"", "B", "B"},
        {"A", "", "A"},
        {"", "", nullptr},
        // Comments need no quoting: a title holds even what ends an ICY field.
        {"Queen", "Don't Stop Me Now", "Queen - Don't Stop Me Now"},
        {"", "It's ';StreamUrl='x", "It's ';StreamUrl='x"},
    };
    for (const auto& c : cases) {
        // The two functions are tested as a pair: the text made here has to be one that
        // title_from_tag can tell from an ICY text, since each kind has its own rule for where a
        // title ends.
        const QString meta = meta_from_comments(QString::fromUtf8(c.artist), QString::fromUtf8(c.title));
        const auto title = title_from_tag(meta);
        if (c.seen == nullptr)
            EXPECT_FALSE(title.has_value()) << c.title;
        else
            EXPECT_EQ(title.value_or(QStringLiteral("<none>")), QString::fromUtf8(c.seen)) << c.title;
    }
    // ICY texts keep their own rule.
    EXPECT_EQ(title_from_tag(QStringLiteral("StreamTitle='Guns N' Roses';")), QStringLiteral("Guns N' Roses"));
}

TEST(StreamTitle, ControlCharactersBecomeSpaces)
{
    // Each control character becomes one space and runs are not merged, so CR LF leaves two. The
    // literal is broken after \x01 because a hex escape would take the D as another digit.
    EXPECT_EQ(flatten_title(QStringLiteral("A\r\nB\tC\x01" "D\x7f\u0085" "E")), QStringLiteral("A  B C D  E"));
    EXPECT_EQ(flatten_title(QStringLiteral("Сплин - Романс")), QStringLiteral("Сплин - Романс"));
}

namespace {

// Audio is joined as it arrives, so the result does not depend on how many calls the parser makes.
// Blocks keep their position for comparison.
struct Collected : IcyParser::Sink {
    QByteArray audio_bytes;
    std::vector<std::pair<QByteArray, std::int64_t>> blocks;
    void audio(const char* data, std::size_t size) override { audio_bytes.append(data, static_cast<qsizetype>(size)); }
    void meta(const QByteArray& text, std::int64_t position) override { blocks.emplace_back(text, position); }
};

// A body as a server sends it: `metaint` audio bytes, a block, and so on.
QByteArray icy_body(int metaint, const std::vector<QByteArray>& texts, QByteArray& audio)
{
    QByteArray body;
    // The counter runs on across chunks: with 100 bytes per chunk the second starts at 'w', not
    // 'a', so a lost or misplaced byte shows up in the comparison.
    int n = 0;
    for (const QByteArray& text : texts) {
        QByteArray chunk;
        for (int i = 0; i < metaint; ++i)
            chunk.append(static_cast<char>('a' + (n++ % 26)));
        audio += chunk;
        body += chunk;
        // The length byte counts units of 16 bytes, rounded up. A text of 15 bytes gives 1 and one
        // zero of padding, an empty one gives 0 and no text at all. Texts may not exceed 255 * 16
        // = 4080 bytes, or the count would not fit its byte.
        const int length = static_cast<int>((text.size() + 15) / 16);
        body.append(static_cast<char>(length));
        body += text;
        body.append(QByteArray(length * 16 - text.size(), '\0'));
    }
    return body;
}

} // namespace

TEST(IcyParser, SplitsAudioFromBlocksHoweverTheReadsFall)
{
    const QByteArray longest(4080, 'x'); // the largest block there is (length byte 255)
    const std::vector<QByteArray> texts = {"StreamTitle='';", "", "StreamTitle='A - B';StreamUrl='';",
                                           "StreamTitle='0123456789abcde';", // 31 bytes: two 16-byte units
                                           longest, "StreamTitle='\xD1\xEF\xEB\xE8\xED';"};
    QByteArray audio;
    const QByteArray body = icy_body(100, texts, audio);
    // Whole body, single bytes, and an awkward prime-sized split.
    for (const std::size_t piece : {std::size_t(body.size()), std::size_t(1), std::size_t(7), std::size_t(101)}) {
        // The parser carries its place in the body from one feed to the next, so each split size
        // needs a new one. Single bytes part a length byte from its text, and reads of 101 run one
        // byte past the first stretch of audio.
        IcyParser parser(100);
        Collected out;
        for (qsizetype at = 0; at < body.size(); at += static_cast<qsizetype>(piece))
            parser.feed(body.constData() + at, std::min<std::size_t>(piece, static_cast<std::size_t>(body.size() - at)), out);
        EXPECT_EQ(out.audio_bytes, audio) << piece;
        ASSERT_EQ(out.blocks.size(), 5u) << piece; // the empty block announces nothing
        EXPECT_EQ(out.blocks[0], std::make_pair(QByteArray("StreamTitle='';"), std::int64_t{100}));
        EXPECT_EQ(out.blocks[1].first, QByteArray("StreamTitle='A - B';StreamUrl='';"));
        // Positions count audio bytes only. The empty block after 200 bytes reports nothing, so
        // the second block reported is the one after 300.
        EXPECT_EQ(out.blocks[1].second, 300);
        EXPECT_EQ(out.blocks[2].first, QByteArray("StreamTitle='0123456789abcde';"));
        EXPECT_EQ(out.blocks[3].first, longest);
        EXPECT_EQ(out.blocks[4].first, QByteArray("StreamTitle='\xD1\xEF\xEB\xE8\xED';"));
        EXPECT_EQ(parser.audio_bytes(), 600);
    }
}

TEST(IcyParser, WithoutMetaintEverythingIsAudio)
{
    IcyParser parser(0);
    Collected out;
    // The first byte looks like a block length and a title follows it, but with an interval of 0
    // there are no blocks to look for.
    const QByteArray body("\x05StreamTitle='x';", 17);
    parser.feed(body.constData(), static_cast<std::size_t>(body.size()), out);
    EXPECT_EQ(out.audio_bytes, body);
    EXPECT_TRUE(out.blocks.empty());
}

TEST(EngineErrorTexts, AreTheProgramsOwnLines)
{
    // Codes without a line of their own, negative and large ones included, give an empty text.
    // Code 10 does too, so an empty text does not prove a code unknown.
    const struct {
        int code;
        const char* text;
    } cases[] = {
        {0, "all is OK"},
        {2, "can't open the file"},
        {3, "Не могу найти звуковой драйвер "}, // the trailing blank belongs to it
        {8, "BASS_Init has not been successfully called"},
        {10, ""},
        {32, "Возможно нет интернет соединения"},
        {38, "the channel is a \"decoding channel\""},
        {40, "Таймаут соединения"},
        {41, "Неподдерживаемый формат"},
        {44, "codec is not available/supported"},
        {46, "some other mystery problem"},
        {47, ""},
        {-1, ""},
        {1000, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(engine_error_text(c.code), QString::fromUtf8(c.text)) << c.code;
}

TEST(StreamTitleParts, ArtistBeforeTheFirstDash)
{
    struct Case {
        const char* title;
        const char* artist;
        const char* song;
    };
    // The separator is a dash with a blank on both sides, so the hyphen in "Hyphen-joined" does
    // not split. Only the first separator counts, and without one the whole title is the song.
    const Case cases[] = {
        {"Artist - Song", "Artist", "Song"},
        {"A - B - C", "A", "B - C"},
        {"No dash here", "", "No dash here"},
        {"Hyphen-joined - Song", "Hyphen-joined", "Song"},
        {" - Song", "", "Song"},
        {"Artist - ", "Artist", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        const TitleParts parts = split_stream_title(QString::fromUtf8(c.title));
        EXPECT_EQ(parts.artist, QString::fromUtf8(c.artist)) << c.title;
        EXPECT_EQ(parts.song, QString::fromUtf8(c.song)) << c.title;
    }
}
