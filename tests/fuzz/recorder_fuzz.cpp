// The recorder's frame scanners, its cutter and its join of a new connection to
// what was written. Whatever the connections bring, the files laid end to end hold
// received audio only, each byte at most once and in order; with a raw format they
// hold the first connection's audio exactly, the ICY blocks taken out; and for the
// framed formats every file starts on a frame header. A join never points past the
// new bytes, and a repeat it finds is one.
//
// Input: one byte for the format (mp3, adts, ogg, raw), then a run of operations,
// each one byte followed by its argument:
//   0-4  a read: one byte n and n bytes of body
//   5    a new connection: two bytes of metaint (big-endian, up to 8192)
//   6    a title change from the player: one byte n and n bytes of title (n 0: none)
//   7    a read of a whole 1 KB of body (the scanner's long frames)
// The first connection begins before the first operation, with metaint 0.

#include "fuzz_support.h"
#include "icy_reference.h"
#include "platform/codepage.h"
#include "recording/frame_scanner.h"
#include "recording/stream_join.h"
#include "recording/stream_splitter.h"

#include <vector>

namespace {

using frame_scanner::Format;

struct Connection {
    std::int64_t metaint = 0;
    QByteArray body;
};

const unsigned char* bytes_of(const QByteArray& data)
{
    return reinterpret_cast<const unsigned char*>(data.constData());
}

// Whether `part` can be had from `whole` by leaving bytes out.
bool is_subsequence(const QByteArray& part, const QByteArray& whole)
{
    qsizetype j = 0;
    for (qsizetype i = 0; i < whole.size() && j < part.size(); ++i)
        if (whole[i] == part[j])
            ++j;
    return j == part.size();
}

// The input's halves as a tail written and a new connection's bytes.
void check_join(Format format, const QByteArray& input)
{
    const QByteArrayView tail = QByteArrayView(input).first(input.size() / 2);
    const QByteArrayView fresh = QByteArrayView(input).sliced(input.size() / 2);
    for (const std::size_t window : {std::size_t{64}, static_cast<std::size_t>(fresh.size()), std::size_t{1} << 20}) {
        const stream_join::Join join = stream_join::find(format, tail, fresh, window);
        FUZZ_CHECK(join.resume_at <= static_cast<std::size_t>(fresh.size()));
        if (join.kind == stream_join::Join::Kind::overlap && format != Format::ogg) {
            const qsizetype length = std::min(static_cast<qsizetype>(join.resume_at), tail.size());
            FUZZ_CHECK(fresh.sliced(static_cast<qsizetype>(join.resume_at) - length, length) == tail.last(length));
        }
        // Unframed bytes are decided once the window is full, except for a repeat
        // still coming, which cannot be longer than the tail; no bytes decide nothing.
        if (format == Format::raw && !fresh.empty() && static_cast<std::size_t>(fresh.size()) >= window
            && fresh.size() >= tail.size())
            FUZZ_CHECK(join.kind != stream_join::Join::Kind::need_more);
    }
}

void check_headers(const std::uint8_t* data, std::size_t size)
{
    // Every format's header reader at every position, over the input's own buffer
    // (exactly `size` bytes long): a read past the end is caught.
    for (const Format f : {Format::mp3, Format::adts, Format::ogg, Format::raw}) {
        for (std::size_t at = 0; at < size; ++at) {
            if (const auto h = frame_scanner::read_header(f, data + at, size - at)) {
                FUZZ_CHECK(h->length > 0);
                FUZZ_CHECK(f != Format::ogg || h->length >= 27);
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const Format format = static_cast<Format>(data[0] % 4);
    const QByteArray input = fuzz_bytes(data + 1, size - 1);
    check_headers(data + 1, size - 1);
    check_join(format, input);
    if (input.startsWith("\x03vorbis") || input.startsWith("OpusTags")) {
        if (const auto title = frame_scanner::ogg_comment_title(input))
            FUZZ_CHECK(!title->isEmpty());
    }

    StreamSplitter splitter(format, QStringLiteral("Start"));
    std::vector<StreamSplitter::Action> actions;
    std::vector<Connection> connections(1);
    splitter.begin_connection(0);
    qsizetype at = 0;
    const auto take = [&](qsizetype n) {
        n = std::min(n, input.size() - at);
        const QByteArray part = input.sliced(at, n);
        at += n;
        return part;
    };
    while (at < input.size()) {
        const int op = static_cast<unsigned char>(input[at++]) % 8;
        if (op == 5) {
            const QByteArray arg = take(2);
            const std::int64_t metaint =
                arg.size() < 2 ? 0 : ((static_cast<unsigned char>(arg[0]) << 8) | static_cast<unsigned char>(arg[1])) % 8193;
            connections.push_back({metaint, {}});
            splitter.begin_connection(metaint);
        } else if (op == 6) {
            const QByteArray title = take(at < input.size() ? static_cast<unsigned char>(input[at++]) : 0);
            splitter.cut_at_next_frame(title.isEmpty() ? std::nullopt : std::optional(decode_title_bytes(title)));
        } else {
            const qsizetype n = op == 7 ? 1024 : (at < input.size() ? static_cast<unsigned char>(input[at++]) : 0);
            const QByteArray part = take(n);
            connections.back().body += part;
            splitter.feed(part.constData(), static_cast<std::size_t>(part.size()), actions);
        }
    }
    splitter.finish(actions);

    QByteArray audio;
    for (const Connection& c : connections)
        audio += read_plainly(c.body, c.metaint).audio_bytes;

    std::vector<QByteArray> files(1);
    for (const StreamSplitter::Action& a : actions) {
        switch (a.kind) {
        case StreamSplitter::Action::Kind::next_file:
            FUZZ_CHECK(a.bytes.isEmpty());
            FUZZ_CHECK(!a.title || !a.title->isEmpty());
            files.emplace_back();
            break;
        case StreamSplitter::Action::Kind::rename_first:
            FUZZ_CHECK(files.size() == 1 && (!a.title || !a.title->isEmpty()));
            break;
        case StreamSplitter::Action::Kind::gap: FUZZ_CHECK(a.bytes.isEmpty()); break;
        case StreamSplitter::Action::Kind::append:
            FUZZ_CHECK(!a.bytes.isEmpty());
            files.back() += a.bytes;
            break;
        }
    }
    QByteArray recorded;
    for (const QByteArray& f : files)
        recorded += f;

    if (format == Format::raw) {
        // A later connection's repeat of what was written is left out.
        FUZZ_CHECK(recorded.startsWith(read_plainly(connections.front().body, connections.front().metaint).audio_bytes));
        FUZZ_CHECK(is_subsequence(recorded, audio));
        return 0;
    }
    FUZZ_CHECK(recorded.size() <= audio.size());
    FUZZ_CHECK(is_subsequence(recorded, audio));
    for (std::size_t i = 1; i < files.size(); ++i) {
        FUZZ_CHECK(!files[i].isEmpty());
        FUZZ_CHECK(frame_scanner::read_header(format, bytes_of(files[i]), static_cast<std::size_t>(files[i].size())));
    }
    return 0;
}
