// The ICY reader against a plain reading of the same body: audio and blocks must
// come out the same whether the body arrives whole, a byte at a time, or in reads of
// any other size (curl hands over whatever the socket had).
//
// Input: two bytes of metaint (big-endian, up to 4096; 0 means no blocks), one byte
// that seeds the read sizes, then the body.

#include "fuzz_support.h"
#include "playback/icy_parser.h"
#include "playback/stream_title.h"
#include "platform/codepage.h"

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

namespace {

struct Received final : IcyParser::Sink {
    QByteArray audio_bytes;
    std::vector<std::pair<QByteArray, std::int64_t>> blocks;

    void audio(const char* data, std::size_t size) override
    {
        audio_bytes.append(data, static_cast<qsizetype>(size));
    }
    void meta(const QByteArray& text, std::int64_t audio_position) override
    {
        blocks.emplace_back(text, audio_position);
    }
    bool operator==(const Received& other) const
    {
        return audio_bytes == other.audio_bytes && blocks == other.blocks;
    }
};

// The body read in one pass, as the format describes it; a block cut off by the
// end of the body is never reported.
Received read_plainly(const QByteArray& body, std::int64_t metaint)
{
    Received r;
    if (metaint <= 0) {
        r.audio_bytes = body;
        return r;
    }
    qsizetype at = 0;
    while (at < body.size()) {
        const qsizetype n = std::min<qsizetype>(metaint, body.size() - at);
        r.audio_bytes.append(body.sliced(at, n));
        at += n;
        if (at >= body.size())
            break;
        const qsizetype length = static_cast<unsigned char>(body[at]) * 16;
        ++at;
        if (length == 0)
            continue;
        if (at + length > body.size())
            break;
        QByteArray text = body.sliced(at, length);
        at += length;
        if (const qsizetype nul = text.indexOf('\0'); nul >= 0)
            text.truncate(nul);
        r.blocks.emplace_back(text, r.audio_bytes.size());
    }
    return r;
}

template <typename NextSize>
Received read_in_pieces(const QByteArray& body, std::int64_t metaint, NextSize next_size)
{
    Received r;
    IcyParser parser(metaint);
    qsizetype at = 0;
    while (at < body.size()) {
        const qsizetype n = std::min<qsizetype>(next_size(), body.size() - at);
        parser.feed(body.constData() + at, static_cast<std::size_t>(n), r);
        at += n;
    }
    // An empty read is allowed too and must change nothing.
    parser.feed(body.constData(), 0, r);
    FUZZ_CHECK(parser.audio_bytes() == r.audio_bytes.size());
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    const std::int64_t metaint = ((data[0] << 8) | data[1]) % 4097;
    std::minstd_rand sizes(data[2] + 1u);
    const QByteArray body = fuzz_bytes(data + 3, size - 3);

    const Received plain = read_plainly(body, metaint);
    const Received whole = read_in_pieces(body, metaint, [&] { return body.size() + 1; });
    FUZZ_CHECK(whole == plain);
    FUZZ_CHECK(read_in_pieces(body, metaint, [] { return qsizetype{1}; }) == plain);
    FUZZ_CHECK(read_in_pieces(body, metaint, [&] { return qsizetype(sizes() % 40 + 1); }) == plain);

    // What the player and the recorder do with every block.
    for (const auto& [text, position] : whole.blocks) {
        FUZZ_CHECK(position >= 0 && position <= whole.audio_bytes.size());
        if (const std::optional<QString> title = title_from_meta(decode_title_bytes(text))) {
            const QString cleaned = clean_title(*title);
            FUZZ_CHECK(cleaned.size() == title->size());
            for (const QChar c : QStringView(u":*@\\/<>'"))
                FUZZ_CHECK(!cleaned.contains(c));
        }
    }
    return 0;
}
