// The segments of a segmented station, one after another through one unpacker (its
// timing and titles carry over), and the playlists that list them: nothing is read
// outside the bytes, titles stay inside the audio and in order.
//
// Input: a flags byte (bit 0: the first chunk is an fMP4 init section), then chunks,
// each a 3-byte big-endian length (its top bit: a discontinuity before it) and the
// bytes. The whole input is also read as a playlist.

#include "fuzz_support.h"
#include "playback/hls_playlist.h"
#include "playback/hls_segment.h"
#include "playback/stream_title.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = fuzz_bytes(data, size);
    const hls::Playlist playlist = hls::parse_playlist(bytes, QStringLiteral("http://127.0.0.1/live/index.m3u8"));
    FUZZ_CHECK(playlist.segments.size() + playlist.variants.size() <= hls::k_max_entries);
    for (std::size_t i = 0; i < playlist.segments.size(); ++i) {
        FUZZ_CHECK(playlist.segments[i].url.startsWith(QLatin1String("http")));
        if (i > 0)
            FUZZ_CHECK(playlist.segments[i].sequence > playlist.segments[i - 1].sequence
                       || playlist.segments[i].sequence == 0);
    }
    (void)hls::choose_audio(playlist);

    if (size < 1)
        return 0;
    hls::SegmentUnpacker unpacker;
    bool init = data[0] & 1;
    std::size_t at = 1;
    while (at + 3 <= size) {
        const bool discontinuity = data[at] & 0x80;
        const std::size_t length = std::min<std::size_t>(
            ((data[at] & 0x7F) << 16) | (data[at + 1] << 8) | data[at + 2], size - at - 3);
        const QByteArrayView chunk(reinterpret_cast<const char*>(data + at + 3), static_cast<qsizetype>(length));
        at += 3 + length;
        if (std::exchange(init, false)) {
            unpacker.set_init_section(chunk);
            continue;
        }
        if (discontinuity)
            unpacker.discontinuity();
        const hls::Unpacked out = unpacker.unpack(chunk);
        std::int64_t previous = 0;
        for (const hls::TitleAt& t : out.titles) {
            FUZZ_CHECK(t.offset >= previous && t.offset <= out.audio.size());
            previous = t.offset;
            FUZZ_CHECK(title_from_tag(QString::fromUtf8(t.meta)).has_value());
        }
        // fMP4's frames get a header each, within a bound; nothing else grows.
        FUZZ_CHECK(out.audio.size() <= 2 * chunk.size() + 4096);
    }
    return 0;
}
