#pragma once

#include "playback/stream_past.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <optional>

// What a network reader holds for its decoder: the bytes not read yet and, when it
// keeps a past, the bytes already read, up to the past's limits. The decoder's read
// position may be moved back into the past and forward again; the reader's side
// only ever appends. Not thread-safe: the reader that owns it guards it with its lock.
class StreamBuffer {
public:
    struct Limits {
        // Unread bytes held at most when the source waits for the decoder.
        std::size_t ahead = std::size_t{1} << 20;
        // The past kept behind the read position: at most this many bytes, and
        // nothing that arrived longer ago than `past_ms`. 0 bytes: none.
        std::size_t past_bytes = 0;
        std::int64_t past_ms = 0;
    };

    // What the past holds, in stream positions (audio bytes since the start).
    struct Span {
        std::int64_t begin = 0;
        std::int64_t end = 0;
        std::int64_t read = 0; // where the decoder reads next
    };

    explicit StreamBuffer(Limits limits);

    bool has_past() const { return limits_.past_bytes > 0; }
    std::size_t ahead() const { return limits_.ahead; }
    // A live source is taken as it comes (held back, a station drops the
    // listener); a file waits for the decoder once `ahead` bytes wait unread.
    void set_live(bool live) { live_ = live; }
    // Whether `size` more bytes may come in now.
    bool takes(std::size_t size) const;
    // Appends and keeps the past within its limits (a read position that falls
    // off its start moves on to the oldest byte kept).
    void append(const char* data, std::size_t size, std::int64_t now_ms);
    StreamPast& past() { return past_; }
    const StreamPast& past() const { return past_; }

    std::size_t unread() const;
    QByteArray peek(std::size_t size) const;
    std::size_t read(char* into, std::size_t size);

    // The title in force at `position`.
    std::optional<QByteArray> meta_at(std::int64_t position) const;
    Span span() const;
    // Moves the read position into the past (clamped to what is kept); the next
    // reads give `prefix` first. Returns the position taken.
    std::int64_t seek(std::int64_t position, const QByteArray& prefix);
    // Whether the read position was moved on since the last call because the past
    // let go of bytes not read yet (a pause longer than the past).
    bool take_fell_behind();

private:
    const Limits limits_;
    bool live_ = true;
    StreamPast past_;
    std::int64_t read_ = 0; // stream position of the next byte read
    QByteArray prefix_;     // handed out before the bytes from read_
    bool fell_behind_ = false;
};
