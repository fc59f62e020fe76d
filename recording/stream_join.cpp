#include "recording/stream_join.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

namespace stream_join {

namespace {

using frame_scanner::Format;
using Kind = Join::Kind;

// The stretch searched for on either side: long enough that compressed audio
// does not repeat it by chance, short enough to lie inside one short drop's burst.
constexpr std::size_t k_key_bytes = 512;
// A repeat shorter than this is not told from chance; its join is found as a gap's
// is, on the next whole frame.
constexpr std::size_t k_least_repeat = 64;

const unsigned char* bytes(QByteArrayView data, std::size_t at)
{
    return reinterpret_cast<const unsigned char*>(data.data()) + at;
}

std::size_t size_of(QByteArrayView data)
{
    return static_cast<std::size_t>(data.size());
}

// Whether the new bytes before `end` are the tail's last ones (as many as both
// hold), so that fresh[end] follows the tail's last byte. The tail ends on a whole
// frame, so in a framed stream a frame begins there too.
bool agrees(Format format, QByteArrayView tail, QByteArrayView fresh, std::size_t end)
{
    const std::size_t length = std::min(end, size_of(tail));
    if (end > size_of(fresh) || length < std::min(k_least_repeat, size_of(tail))
        || std::memcmp(fresh.data() + (end - length), tail.data() + (size_of(tail) - length), length) != 0)
        return false;
    if (format == Format::raw)
        return true;
    const std::size_t left = size_of(fresh) - end;
    return left < frame_scanner::max_header_bytes(format)
        || frame_scanner::read_header(format, bytes(fresh, end), left).has_value();
}

// The first frame start whose next frame follows it with the same key; nullopt
// while the bytes cannot tell yet.
std::optional<std::size_t> first_frame(Format format, QByteArrayView fresh, bool all_here)
{
    if (format == Format::raw)
        return 0;
    const std::size_t need = frame_scanner::max_header_bytes(format);
    for (std::size_t at = 0; at < size_of(fresh); ++at) {
        const std::size_t left = size_of(fresh) - at;
        const auto first = frame_scanner::read_header(format, bytes(fresh, at), left);
        if (!first) {
            if (left < need)
                break;
            continue;
        }
        const std::size_t next = at + first->length;
        if (next + need > size_of(fresh)) {
            if (all_here)
                return at;
            return std::nullopt;
        }
        const auto second = frame_scanner::read_header(format, bytes(fresh, next), size_of(fresh) - next);
        if (second && second->key == first->key)
            return at;
    }
    // Nothing that looks like a frame in all there is: the bytes go on as they are.
    return all_here ? std::optional<std::size_t>(0) : std::nullopt;
}

Join by_bytes(Format format, QByteArrayView tail, QByteArrayView fresh, std::size_t window)
{
    const bool all_here = size_of(fresh) >= window;
    const auto gap = [&]() -> Join {
        const std::optional<std::size_t> frame = first_frame(format, fresh, all_here);
        if (!frame)
            return {};
        return {Kind::gap, *frame};
    };
    if (tail.empty())
        return gap();

    std::optional<std::size_t> best;
    const auto consider = [&](std::size_t end) {
        if ((!best || end < *best) && agrees(format, tail, fresh, end))
            best = end;
    };

    // A short repeat: the new bytes begin with the tail's last few.
    const std::size_t key = std::min(k_key_bytes, size_of(tail));
    const std::size_t shortest = std::min(k_least_repeat, size_of(tail));
    for (std::size_t end = shortest; end <= std::min(key, size_of(fresh)) && !best; ++end)
        consider(end);

    // The tail's end seen in the new bytes: a repeat longer than the key, maybe
    // longer than the tail.
    const QByteArrayView tail_key = tail.last(static_cast<qsizetype>(key));
    for (qsizetype at = fresh.indexOf(tail_key); at >= 0 && !best; at = fresh.indexOf(tail_key, at + 1))
        consider(static_cast<std::size_t>(at) + key);

    // The new bytes' start seen in the tail: a repeat that may end beyond what has
    // come yet. The latest place in the tail means the shortest repeat.
    bool pending = false;
    const std::size_t start_key = std::min(key, size_of(fresh));
    if (start_key > 0) {
        const QByteArrayView fresh_key = fresh.first(static_cast<qsizetype>(start_key));
        for (qsizetype at = tail.lastIndexOf(fresh_key); at >= 0; at = at > 0 ? tail.lastIndexOf(fresh_key, at - 1) : -1) {
            const std::size_t end = size_of(tail) - static_cast<std::size_t>(at);
            if (best && end >= *best)
                break;
            if (end <= size_of(fresh)) {
                consider(end);
                if (best)
                    break;
            } else if (std::memcmp(fresh.data(), tail.data() + at, size_of(fresh)) == 0) {
                // Not all of the repeat is here yet, and what is agrees.
                pending = true;
                break;
            }
        }
    }
    // A station that starts every listener at the head of its stream sends again
    // what the first connection passed over before its first frame (a tag): the
    // new bytes from their first frame on may be a repeat still coming all the same.
    if (!best && !pending) {
        const std::optional<std::size_t> frame = first_frame(format, fresh, all_here);
        if (frame && *frame > 0 && *frame < size_of(fresh) && size_of(fresh) - *frame < size_of(tail)) {
            const QByteArrayView rest = fresh.sliced(static_cast<qsizetype>(*frame));
            const QByteArrayView rest_key = rest.first(std::min<qsizetype>(static_cast<qsizetype>(key), rest.size()));
            // Only a place that leaves the tail's end still to come.
            const qsizetype at = tail.lastIndexOf(rest_key, tail.size() - rest.size() - 1);
            pending = at >= 0 && std::memcmp(rest.data(), tail.data() + at, size_of(rest)) == 0;
        }
    }
    if (best)
        return {Kind::overlap, *best};
    // A repeat still coming is waited for up to the whole tail.
    if (pending || !all_here)
        return {};
    return gap();
}

// Ogg pages are told by their checksum, so a stray "OggS" in a packet is no page.
std::uint32_t ogg_crc(const unsigned char* data, std::size_t size)
{
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t r = i << 24;
            for (int bit = 0; bit < 8; ++bit)
                r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < size; ++i) {
        // The checksum field itself counts as zeros.
        const unsigned char byte = (i >= 22 && i < 26) ? 0 : data[i];
        crc = (crc << 8) ^ table[((crc >> 24) ^ byte) & 0xFF];
    }
    return crc;
}

std::uint32_t le32(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8)
        | (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

struct Page {
    std::size_t at = 0;
    std::size_t length = 0;
    std::uint32_t serial = 0;
    std::uint32_t sequence = 0;
    bool begins_stream = false;
};

// The whole pages in `data`, in order; bytes between them are passed over.
template<typename Visit>
void each_page(QByteArrayView data, Visit&& visit)
{
    std::size_t at = 0;
    while (at + 27 <= size_of(data)) {
        const unsigned char* p = bytes(data, at);
        const auto header = frame_scanner::read_header(Format::ogg, p, size_of(data) - at);
        if (!header || at + header->length > size_of(data) || ogg_crc(p, header->length) != le32(p + 22)) {
            ++at;
            continue;
        }
        if (!visit(Page{at, header->length, le32(p + 14), le32(p + 18), header->begins_stream}))
            return;
        at += header->length;
    }
}

Join by_pages(QByteArrayView tail, QByteArrayView fresh, std::size_t window)
{
    std::optional<Page> last;
    each_page(tail, [&](const Page& page) {
        last = page;
        return true;
    });
    std::optional<Join> found;
    bool seen_own = false;
    std::optional<std::size_t> first_page;
    std::optional<std::size_t> first_start;
    each_page(fresh, [&](const Page& page) {
        if (!first_page)
            first_page = page.at;
        if (page.begins_stream && !first_start)
            first_start = page.at;
        if (!last)
            return !first_start;
        if (page.serial == last->serial) {
            seen_own = true;
            // The stream's header pages and the pages written already come again.
            if (page.sequence <= last->sequence)
                return true;
            found = Join{page.sequence == last->sequence + 1 ? Kind::overlap : Kind::gap, page.at};
            return false;
        }
        if (seen_own && page.begins_stream) {
            // The written stream ended within the repeat; the next one follows it.
            found = Join{Kind::overlap, page.at};
            return false;
        }
        return true;
    });
    if (found)
        return *found;
    // Pages of the written stream that all came before are a repeat still going
    // on; it cannot go on for long.
    const bool all_here = size_of(fresh) >= (seen_own ? 2 * window : window);
    if (!all_here && !(!last && first_start))
        return {};
    // A stream is decodable from its first page on: start there when one begins.
    return {Kind::gap, first_start.value_or(first_page.value_or(0))};
}

} // namespace

Join find(Format format, QByteArrayView tail, QByteArrayView fresh, std::size_t window)
{
    // A connection that ended before its first byte brought nothing new, and no gap.
    if (fresh.empty())
        return {};
    if (format == Format::ogg)
        return by_pages(tail, fresh, window);
    return by_bytes(format, tail, fresh, window);
}

} // namespace stream_join
