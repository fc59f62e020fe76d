/*
 * Serves a decoder from one StreamBuffer that a reader's thread fills. wait_buffered() and read()
 * sleep on changed_ until there are enough bytes, the source has ended or it is stopped, so
 * whoever sets ended_ or stop_ must also notify changed_. take_meta() and seek() share
 * meta_taken_, the mark that decides which title is given out next.
 */
#include "platform/buffered_byte_source.h"

#include <algorithm>
#include <chrono>

BufferedByteSource::BufferedByteSource(StreamBuffer::Limits limits)
    : buffer_(limits)
{
}

int BufferedByteSource::error() const
{
    std::lock_guard lock(mutex_);
    return error_;
}

std::size_t BufferedByteSource::wait_buffered(std::size_t bytes)
{
    // A source held back never holds more than its room ahead.
    bytes = std::min(bytes, buffer_.ahead());
    std::unique_lock lock(mutex_);
    // The end or a stop also finishes the wait, so the result can be below the request: with 300
    // bytes left at the end, asking for 1000 gives 300.
    changed_.wait(lock, [&] { return buffer_.unread() >= bytes || ended_ || stop_; });
    return buffer_.unread();
}

std::size_t BufferedByteSource::buffered() const
{
    std::lock_guard lock(mutex_);
    return buffer_.unread();
}

QByteArray BufferedByteSource::peek(std::size_t bytes) const
{
    std::lock_guard lock(mutex_);
    return buffer_.peek(bytes);
}

std::ptrdiff_t BufferedByteSource::read(char* into, std::size_t size)
{
    std::size_t n = 0;
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return buffer_.unread() > 0 || ended_ || stop_; });
        // A stop wins over bytes still unread, while an ended source is drained first and then
        // gives 0.
        if (stop_)
            return -1;
        n = buffer_.read(into, size);
        changed_.notify_all();
    }
    // Runs after the lock's scope because an override may need mutex_, which is not recursive.
    room_made();
    return static_cast<std::ptrdiff_t>(n);
}

std::vector<AudioByteSource::MetaBlock> BufferedByteSource::take_meta(std::int64_t position)
{
    std::vector<MetaBlock> out;
    std::lock_guard lock(mutex_);
    // With titles at 0, 80 and 120, a mark of -1 and position 100, the first two are given out and
    // the mark becomes 80; 120 waits for a later call.
    while (const StreamPast::Title* title = buffer_.past().title_after(meta_taken_)) {
        if (title->position > position)
            break;
        out.push_back({title->text, title->position});
        meta_taken_ = title->position;
    }
    return out;
}

std::optional<QByteArray> BufferedByteSource::meta_at(std::int64_t position) const
{
    std::lock_guard lock(mutex_);
    return buffer_.meta_at(position);
}

std::vector<AudioByteSource::MetaBlock> BufferedByteSource::titles_between(std::int64_t from, std::int64_t to) const
{
    std::vector<MetaBlock> out;
    std::lock_guard lock(mutex_);
    // Leaves meta_taken_ alone, so looking up titles here does not use them up for take_meta().
    for (const StreamPast::Title* title = buffer_.past().title_after(from); title && title->position < to;
         title = buffer_.past().title_after(title->position))
        out.push_back({title->text, title->position});
    return out;
}

bool BufferedByteSource::has_past() const
{
    return buffer_.has_past();
}

AudioByteSource::PastSpan BufferedByteSource::past_span() const
{
    std::lock_guard lock(mutex_);
    return buffer_.span();
}

QByteArray BufferedByteSource::past_bytes(std::int64_t from, std::size_t size) const
{
    std::lock_guard lock(mutex_);
    return buffer_.past().bytes(from, size);
}

std::optional<std::int64_t> BufferedByteSource::title_start(std::int64_t position) const
{
    std::lock_guard lock(mutex_);
    return buffer_.past().title_start(position);
}

std::int64_t BufferedByteSource::seek(std::int64_t position, const QByteArray& prefix)
{
    std::lock_guard lock(mutex_);
    const std::int64_t at = buffer_.seek(position, prefix);
    // The titles after the new place are told again as it is played.
    meta_taken_ = at;
    changed_.notify_all();
    return at;
}

std::optional<AudioByteSource::OggStart> BufferedByteSource::ogg_start(std::int64_t position) const
{
    std::lock_guard lock(mutex_);
    return ogg_start_locked(position);
}

// An override runs with mutex_ already held and must not lock it again.
std::optional<AudioByteSource::OggStart> BufferedByteSource::ogg_start_locked(std::int64_t) const
{
    return std::nullopt;
}

bool BufferedByteSource::take_fell_behind()
{
    std::lock_guard lock(mutex_);
    return buffer_.take_fell_behind();
}

std::int64_t BufferedByteSource::now_ms()
{
    // A steady clock keeps ages right when the system time is changed.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
