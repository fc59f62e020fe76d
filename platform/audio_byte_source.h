#pragma once

#include "playback/stream_buffer.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// What the decoder reads a network stream's compressed audio from: the audio bytes
// in order, with the stream's titles at the audio byte where they take effect
// (metadata already taken out). The plain HTTP reader and the segmented-stream
// reader both are one, and both may keep the stream's recent past, into which
// the read position can be moved back and forward again.
class AudioByteSource {
public:
    struct MetaBlock {
        QByteArray text;
        std::int64_t position; // audio bytes before the title
    };
    using PastSpan = StreamBuffer::Span;
    // An Ogg stream's logical stream: where it began and its header pages, which a
    // decoder started inside it needs first.
    struct OggStart {
        std::int64_t start = 0;
        QByteArray headers;
    };

    virtual ~AudioByteSource() = default;

    // Any thread: ends the transfer and wakes every waiting call.
    virtual void stop() = 0;
    // The engine error code of a failed transfer; 0 while it runs or after a clean end.
    virtual int error() const = 0;

    // Blocks until `bytes` are buffered, the stream ended or the reader stopped;
    // returns how many are buffered.
    virtual std::size_t wait_buffered(std::size_t bytes) = 0;
    // Bytes buffered and not read yet.
    virtual std::size_t buffered() const = 0;
    // The first buffered bytes, left in the buffer.
    virtual QByteArray peek(std::size_t bytes) const = 0;
    // Blocks until there is something to read. Returns the count read, 0 at the end
    // of the stream, -1 when stopped.
    virtual std::ptrdiff_t read(char* into, std::size_t size) = 0;

    // Titles after the last ones taken, up to `position` (in audio bytes), oldest
    // first. A seek starts the count again at the place sought.
    virtual std::vector<MetaBlock> take_meta(std::int64_t position) = 0;
    // The title in force at `position`: the latest one at or before it; nullopt
    // before the first.
    virtual std::optional<QByteArray> meta_at(std::int64_t position) const = 0;
    // The titles kept after `from` and before `to`, oldest first.
    virtual std::vector<MetaBlock> titles_between(std::int64_t from, std::int64_t to) const = 0;

    virtual bool has_past() const = 0;
    virtual PastSpan past_span() const = 0;
    // Bytes of the past from `from`, as many as are kept up to `size`.
    virtual QByteArray past_bytes(std::int64_t from, std::size_t size) const = 0;
    // Where the title heard at `position` began, when that is kept.
    virtual std::optional<std::int64_t> title_start(std::int64_t position) const = 0;
    // Moves the read position into the past (clamped to what is kept); the next
    // reads give `prefix` first. Returns the position taken.
    virtual std::int64_t seek(std::int64_t position, const QByteArray& prefix = {}) = 0;
    // The Ogg logical stream in force at `position`; nullopt when not Ogg, or its
    // headers are not kept.
    virtual std::optional<OggStart> ogg_start(std::int64_t position) const = 0;
    // Whether the read position was moved on since the last call because the past
    // let go of bytes not read yet (a pause longer than the past).
    virtual bool take_fell_behind() = 0;
};
