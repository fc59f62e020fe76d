/*
 * Feeds a decoder from one position, read_, which moves through the bytes held in a StreamPast.
 * Appending extends the past and may trim it from under read_; reading advances read_ and, where
 * no past is kept, releases whole chunks behind it. A seek only moves read_ and sets a prefix,
 * which counts as unread and is served before the bytes at read_.
 */
#include "playback/stream_buffer.h"

#include <algorithm>
#include <cstring>
#include <utility>

StreamBuffer::StreamBuffer(Limits limits)
    : limits_(limits)
{
}

bool StreamBuffer::takes(std::size_t size) const
{
    if (has_past() && live_)
        return true;
    return unread() + size <= limits_.ahead;
}

void StreamBuffer::append(const char* data, std::size_t size, std::int64_t now_ms)
{
    past_.append(data, size, now_ms);
    if (!has_past())
        return;
    if (!past_.trim(limits_.past_bytes, now_ms - limits_.past_ms))
        return;
    if (read_ < past_.begin()) {
        read_ = past_.begin();
        // The prefix led into the position just lost, so it must not be played before the new one.
        prefix_.clear();
        fell_behind_ = true;
    }
}

std::size_t StreamBuffer::unread() const
{
    return static_cast<std::size_t>(past_.end() - read_) + static_cast<std::size_t>(prefix_.size());
}

QByteArray StreamBuffer::peek(std::size_t size) const
{
    QByteArray out = prefix_.first(std::min<qsizetype>(prefix_.size(), static_cast<qsizetype>(size)));
    out.append(past_.bytes(read_, size - static_cast<std::size_t>(out.size())));
    return out;
}

std::size_t StreamBuffer::read(char* into, std::size_t size)
{
    // A prefix gives a short read: with 100 bytes of it left, a call for 4096 returns 100 and the
    // next one continues at read_.
    if (!prefix_.isEmpty()) {
        const std::size_t n = std::min(size, static_cast<std::size_t>(prefix_.size()));
        std::memcpy(into, prefix_.constData(), n);
        prefix_.remove(0, static_cast<qsizetype>(n));
        return n;
    }
    const std::size_t n = past_.copy(read_, into, size);
    read_ += static_cast<std::int64_t>(n);
    // Without a past, what was read is let go at once.
    if (!has_past())
        past_.drop_before(read_);
    return n;
}

std::optional<QByteArray> StreamBuffer::meta_at(std::int64_t position) const
{
    if (const StreamPast::Title* title = past_.title_at(position))
        return title->text;
    return std::nullopt;
}

StreamBuffer::Span StreamBuffer::span() const
{
    return {past_.begin(), past_.end(), read_};
}

std::int64_t StreamBuffer::seek(std::int64_t position, const QByteArray& prefix)
{
    read_ = std::clamp(position, past_.begin(), past_.end());
    prefix_ = prefix;
    return read_;
}

bool StreamBuffer::take_fell_behind()
{
    return std::exchange(fell_behind_, false);
}
