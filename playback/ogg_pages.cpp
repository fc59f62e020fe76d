/*
 * Follows an Ogg byte stream that arrives in pieces of any size and keeps, for each logical
 * stream, where it starts and its header pages. feed gathers a page header byte by byte,
 * begin_page decides whether the page belongs to the newest stream's headers, and end_page stores
 * it once its body has passed. The first page that is not a header completes the stream: its title
 * is read and a copy goes back to feed's caller. stream_at and drop_before work on the same list
 * by byte position, which relies on its being in order of start.
 */
#include "playback/ogg_pages.h"

#include "recording/frame_scanner.h"

#include <algorithm>

namespace {

// The bytes before the segment table; the last of them, at offset 26, is the number of entries in
// that table.
constexpr std::size_t k_fixed_header = 27;

std::uint32_t le32(const QByteArray& data, qsizetype at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(data.constData() + at);
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8)
        | (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::int64_t le64(const QByteArray& data, qsizetype at)
{
    // Both halves are widened from unsigned values, so the low one cannot spill sign bits into the
    // high one. Eight FF bytes give -1, which begin_page tests for.
    return static_cast<std::int64_t>(le32(data, at)) | (static_cast<std::int64_t>(le32(data, at + 4)) << 32);
}

} // namespace

std::vector<OggPages::Stream> OggPages::feed(const char* data, std::size_t size)
{
    std::vector<Stream> completed;
    while (size > 0) {
        if (body_left_ > 0) {
            // Body bytes are taken in bulk, and even a page that is not collected must be counted
            // so that the next header is found in its place.
            const std::size_t n = std::min(body_left_, size);
            if (collecting_)
                page_.append(data, static_cast<qsizetype>(n));
            body_left_ -= n;
            data += n;
            size -= n;
            position_ += static_cast<std::int64_t>(n);
            if (body_left_ == 0)
                end_page();
            continue;
        }
        if (head_.isEmpty())
            head_position_ = position_;
        head_.append(*data);
        ++data;
        --size;
        ++position_;
        // Lost between pages: look for the next capture pattern.
        static const char capture[] = "OggS";
        // Compares as many bytes as are there, so a mismatch shows at the first wrong byte.
        const qsizetype at = std::min<qsizetype>(head_.size(), 4);
        if (head_.first(at) != QByteArray(capture, at)) {
            // The wrong byte may itself start the pattern: "OgO" keeps its last "O", and the start
            // position moves along with it.
            const qsizetype next = head_.indexOf('O', 1);
            head_ = next < 0 ? QByteArray() : head_.sliced(next);
            head_position_ = position_ - head_.size();
            continue;
        }
        // The segment count can be read only once the fixed part is complete; the table it
        // announces is then waited for as well.
        if (static_cast<std::size_t>(head_.size()) < k_fixed_header)
            continue;
        const std::size_t segments = static_cast<unsigned char>(head_.at(26));
        if (static_cast<std::size_t>(head_.size()) < k_fixed_header + segments)
            continue;
        begin_page(completed);
    }
    return completed;
}

// A whole page header is in head_.
void OggPages::begin_page(std::vector<Stream>& completed)
{
    const bool begins = (static_cast<unsigned char>(head_.at(5)) & 0x02) != 0;
    const std::int64_t granule = le64(head_, 6);
    const std::uint32_t serial = le32(head_, 14);
    const std::size_t segments = static_cast<unsigned char>(head_.at(26));
    std::size_t body = 0;
    // The body is as long as its segments together: entries 255, 255 and 10 make 520 bytes.
    for (std::size_t i = 0; i < segments; ++i)
        body += static_cast<unsigned char>(head_.at(static_cast<qsizetype>(k_fixed_header + i)));

    if (begins) {
        // Each song of a chained station is a stream of its own.
        streams_.push_back({head_position_, serial, {}, false, std::nullopt});
        if (streams_.size() > k_max_streams)
            streams_.pop_front();
    }
    collecting_ = false;
    // Only the newest stream can still gather headers. Pages that come before any stream has
    // begun, as when joining in the middle, find the list empty and are passed over.
    if (!streams_.empty() && !streams_.back().complete) {
        Stream& stream = streams_.back();
        // Header pages carry no audio, so no granule position (0, or -1 for a page
        // that ends no packet); the first page that has one is audio.
        if (serial == stream.serial && (begins || granule == 0 || granule == -1)) {
            collecting_ = true;
        } else {
            stream.complete = true;
            stream.title = ogg_headers_title(stream.headers);
            // The caller gets a copy; the list keeps its own for stream_at.
            completed.push_back(stream);
        }
    }
    // Starts with the page's header bytes, so what is stored is whole pages that can be sent again
    // as they came.
    page_ = collecting_ ? head_ : QByteArray();
    head_.clear();
    body_left_ = body;
    // feed ends a page when its last body byte arrives, which does not happen for an empty body.
    if (body_left_ == 0)
        end_page();
}

void OggPages::end_page()
{
    if (!collecting_)
        return;
    collecting_ = false;
    Stream& stream = streams_.back();
    // Checked before appending, so the stored headers do not grow past the limit.
    if (static_cast<std::size_t>(stream.headers.size() + page_.size()) > k_max_headers) {
        // Too much to carry in front of every start: this stream cannot be started
        // in the middle.
        streams_.pop_back();
        return;
    }
    stream.headers.append(page_);
    page_.clear();
}

const OggPages::Stream* OggPages::stream_at(std::int64_t position) const
{
    // Finds the first stream that starts after the position; the one before it holds the position.
    // With starts 0, 5000 and 9000, both 5000 and 8999 give the second. The pointer is good only
    // while that stream stays in the list.
    auto after = std::upper_bound(streams_.begin(), streams_.end(), position,
                                  [](std::int64_t p, const Stream& s) { return p < s.start; });
    if (after == streams_.begin())
        return nullptr;
    return &*(after - 1);
}

void OggPages::drop_before(std::int64_t position)
{
    // Drops a stream once the next one has started at or before the position, so the stream that
    // holds the position stays, and so does the last one.
    while (streams_.size() > 1 && streams_[1].start <= position)
        streams_.pop_front();
}

std::optional<QString> ogg_headers_title(const QByteArray& headers)
{
    // The comment header is the stream's second packet: it starts on the page after
    // the first and ends at the first segment shorter than 255 bytes.
    const auto first = frame_scanner::read_header(frame_scanner::Format::ogg,
                                                  reinterpret_cast<const unsigned char*>(headers.constData()),
                                                  static_cast<std::size_t>(headers.size()));
    if (!first)
        return std::nullopt;
    QByteArray packet;
    qsizetype at = static_cast<qsizetype>(first->length);
    while (at < headers.size()) {
        const auto page = frame_scanner::read_header(frame_scanner::Format::ogg,
                                                     reinterpret_cast<const unsigned char*>(headers.constData() + at),
                                                     static_cast<std::size_t>(headers.size() - at));
        // A page cut short gives no title; this also comes before the segment table is read.
        if (!page || at + static_cast<qsizetype>(page->length) > headers.size())
            return std::nullopt;
        const std::size_t segments = static_cast<unsigned char>(headers.at(at + 26));
        qsizetype body = at + static_cast<qsizetype>(k_fixed_header + segments);
        for (std::size_t i = 0; i < segments; ++i) {
            const qsizetype length = static_cast<unsigned char>(headers.at(at + static_cast<qsizetype>(k_fixed_header + i)));
            packet.append(headers.constData() + body, length);
            body += length;
            // A packet of 600 bytes is stored as 255, 255, 90 and one of 510 as 255, 255, 0. After
            // a run of 255s that reaches the page's end, the packet goes on in the next page.
            if (length < 255)
                return frame_scanner::ogg_comment_title(packet);
        }
        at += static_cast<qsizetype>(page->length);
    }
    return std::nullopt;
}
