/*
 * Stores a stream as a queue of equal chunks and a queue of titles sorted by position, both
 * addressed by absolute stream position. Appending fills the last chunk and moves end_; trimming
 * goes through drop_before, which pops whole chunks, moves begin_ to the start of the first one
 * left and then prunes titles to match. Lookups rely on that order and on chunks without gaps. A
 * separate scan finds an offset where frames can be decoded from.
 */
#include "playback/stream_past.h"

#include "recording/frame_scanner.h"

#include <algorithm>
#include <cstring>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

#if defined(__GLIBC__)
// glibc raises its threshold for handing blocks straight to the system each time
// such a block is freed; the past's chunks would then stay in the heap after the
// station stops. A fixed threshold keeps every chunk its own mapping.
const bool k_threshold_fixed = [] { return mallopt(M_MMAP_THRESHOLD, 128 * 1024) == 1; }();
#endif

} // namespace

StreamPast::StreamPast()
{
#if defined(__GLIBC__)
    (void)k_threshold_fixed;
#endif
}

StreamPast::~StreamPast() = default;

void StreamPast::append(const char* data, std::size_t size, std::int64_t now_ms)
{
    if (size == 0)
        return;
    while (size > 0) {
        // 300 KiB appended to an empty past fills one chunk of 256 KiB and puts 44 KiB in a
        // second, which starts at the end_ reached by then.
        if (chunks_.empty() || chunks_.back().used == k_chunk_bytes) {
            Chunk chunk;
            chunk.data.reset(new char[k_chunk_bytes]);
            chunk.start = end_;
            chunks_.push_back(std::move(chunk));
        }
        Chunk& last = chunks_.back();
        const std::size_t n = std::min(size, k_chunk_bytes - last.used);
        std::memcpy(last.data.get() + last.used, data, n);
        last.used += n;
        last.last_ms = now_ms;
        end_ += static_cast<std::int64_t>(n);
        data += n;
        size -= n;
    }
}

void StreamPast::add_title(QByteArray text, bool starts_here)
{
    add_title_at(end_, std::move(text), starts_here);
}

void StreamPast::add_title_at(std::int64_t position, QByteArray text, bool starts_here)
{
    // A repeat of the newest title adds nothing, and an earlier position is refused because the
    // binary searches need titles_ sorted.
    if (!titles_.empty() && (titles_.back().text == text || titles_.back().position > position))
        return;
    // Several announcements at one position: the last one is what plays there.
    if (!titles_.empty() && titles_.back().position == position) {
        titles_.back().text = std::move(text);
        titles_.back().starts_here = titles_.back().starts_here || starts_here;
        return;
    }
    titles_.push_back({position, std::move(text), starts_here});
    if (titles_.size() > k_max_titles)
        titles_.pop_front();
}

std::size_t StreamPast::copy(std::int64_t from, char* into, std::size_t size) const
{
    if (from < begin_ || from >= end_ || size == 0)
        return 0;
    // Chunks are full but for the last, so the one holding `from` is found by division.
    std::size_t index = static_cast<std::size_t>((from - chunks_.front().start) / static_cast<std::int64_t>(k_chunk_bytes));
    std::size_t copied = 0;
    while (copied < size && index < chunks_.size()) {
        const Chunk& chunk = chunks_[index];
        const std::size_t offset = static_cast<std::size_t>(from - chunk.start);
        if (offset >= chunk.used)
            break;
        const std::size_t n = std::min(size - copied, chunk.used - offset);
        std::memcpy(into + copied, chunk.data.get() + offset, n);
        copied += n;
        from += static_cast<std::int64_t>(n);
        ++index;
    }
    return copied;
}

QByteArray StreamPast::bytes(std::int64_t from, std::size_t size) const
{
    // Unlike copy, which returns nothing for a position already dropped, this moves it up to the
    // oldest byte kept.
    if (from < begin_)
        from = begin_;
    size = std::min<std::size_t>(size, from < end_ ? static_cast<std::size_t>(end_ - from) : 0);
    QByteArray out(static_cast<qsizetype>(size), '\0');
    out.resize(static_cast<qsizetype>(copy(from, out.data(), size)));
    return out;
}

void StreamPast::drop_before(std::int64_t position)
{
    while (!chunks_.empty() && chunks_.front().start + static_cast<std::int64_t>(chunks_.front().used) <= position)
        chunks_.pop_front();
    begin_ = chunks_.empty() ? end_ : chunks_.front().start;
    // The oldest title kept names the first byte kept.
    while (titles_.size() > 1 && titles_[1].position <= begin_)
        titles_.pop_front();
}

bool StreamPast::trim(std::size_t max_bytes, std::int64_t oldest_ms)
{
    const std::int64_t before = begin_;
    // Size is checked again after each chunk: three full chunks (768 KiB) under a limit of 600 KiB
    // lose one and stop at 512 KiB. A chunk ages by its newest byte, so it may hold older ones.
    while (chunks_.size() > 1
           && (size() > max_bytes || chunks_.front().last_ms < oldest_ms)) {
        const Chunk& first = chunks_.front();
        drop_before(first.start + static_cast<std::int64_t>(first.used));
    }
    return begin_ != before;
}

const StreamPast::Title* StreamPast::title_at(std::int64_t position) const
{
    auto after = std::upper_bound(titles_.begin(), titles_.end(), position,
                                  [](std::int64_t p, const Title& t) { return p < t.position; });
    if (after == titles_.begin())
        return nullptr;
    return &*(after - 1);
}

std::optional<std::int64_t> StreamPast::title_start(std::int64_t position) const
{
    const Title* title = title_at(position);
    // The title in force at begin_ may have started in a chunk already dropped, so its position
    // has to be checked as well.
    if (!title || !title->starts_here || title->position < begin_)
        return std::nullopt;
    return title->position;
}

const StreamPast::Title* StreamPast::title_after(std::int64_t position) const
{
    auto after = std::upper_bound(titles_.begin(), titles_.end(), position,
                                  [](std::int64_t p, const Title& t) { return p < t.position; });
    return after == titles_.end() ? nullptr : &*after;
}

std::optional<qsizetype> first_whole_frame(frame_scanner::Format format, const QByteArray& bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const std::size_t size = static_cast<std::size_t>(bytes.size());
    for (std::size_t at = 0; at < size; ++at) {
        const auto first = frame_scanner::read_header(format, p + at, size - at);
        // A length of zero would make the candidate its own follower, and it would then pass the
        // key comparison below.
        if (!first || first->length == 0)
            continue;
        const std::size_t next = at + first->length;
        // The search goes on instead of ending here, because a later offset may hold a shorter
        // frame whose follower still fits.
        if (next >= size)
            continue;
        const auto second = frame_scanner::read_header(format, p + next, size - next);
        // A frame whose follower is cut off at the end of `bytes` is too uncertain
        // to start on.
        if (second && second->key == first->key)
            return static_cast<qsizetype>(at);
    }
    return std::nullopt;
}
