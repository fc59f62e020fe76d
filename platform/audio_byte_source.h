#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <vector>

// What the decoder reads a network stream's compressed audio from: the audio bytes
// in order, with the stream's titles at the audio byte where they take effect
// (metadata already taken out). The plain HTTP reader and the segmented-stream
// reader both are one.
class AudioByteSource {
public:
    struct MetaBlock {
        QByteArray text;
        std::int64_t position; // audio bytes before the title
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

    // Titles at or before `position` (in audio bytes), oldest first.
    virtual std::vector<MetaBlock> take_meta(std::int64_t position) = 0;
};
