// The ICY reader against a plain reading of the same body: audio and blocks must
// come out the same whether the body arrives whole, a byte at a time, or in reads of
// any other size (curl hands over whatever the socket had).
//
// Input: two bytes of metaint (big-endian, up to 4096; 0 means no blocks; a first
// byte 0xFF gives the largest or a negative one), one byte that seeds the read
// sizes, then the body.

#include "fuzz_support.h"
#include "icy_reference.h"
#include "playback/icy_parser.h"
#include "playback/stream_title.h"
#include "platform/codepage.h"

#include <algorithm>
#include <limits>
#include <random>
#include <utility>

namespace {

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
    // The player takes icy-metaint from the header as it stands: a huge or a
    // negative value has to be read sensibly too.
    std::int64_t metaint = ((data[0] << 8) | data[1]) % 4097;
    if (data[0] == 0xFF)
        metaint = data[1] & 1 ? std::numeric_limits<std::int64_t>::max() : -metaint;
    std::minstd_rand sizes(data[2] + 1u);
    const QByteArray body = fuzz_bytes(data + 3, size - 3);

    const Received plain = read_plainly(body, metaint);
    const Received whole = read_in_pieces(body, metaint, [&] { return body.size() + 1; });
    FUZZ_CHECK(whole == plain);
    // Byte by byte over the head of the body; the rest of it in small random reads.
    FUZZ_CHECK(read_in_pieces(body.first(std::min<qsizetype>(body.size(), 1024)), metaint, [] { return qsizetype{1}; })
               == read_plainly(body.first(std::min<qsizetype>(body.size(), 1024)), metaint));
    FUZZ_CHECK(read_in_pieces(body, metaint, [&] { return qsizetype(sizes() % 40 + 1); }) == plain);
    // A short body in two reads, split at every offset.
    if (body.size() <= 128) {
        for (qsizetype split = 1; split < body.size(); ++split) {
            bool first = true;
            const auto two_reads = [&] { return std::exchange(first, false) ? split : body.size(); };
            FUZZ_CHECK(read_in_pieces(body, metaint, two_reads) == plain);
        }
    }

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
