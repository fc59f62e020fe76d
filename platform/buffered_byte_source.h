#pragma once

#include "platform/audio_byte_source.h"
#include "playback/stream_buffer.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

// The decoder's side of a network reader: what the reader's thread received, held
// in a StreamBuffer under one lock, read and moved within by the decoder. The
// readers differ only in how the bytes come in.
class BufferedByteSource : public AudioByteSource {
public:
    // How a network reader over this buffer is set up.
    struct Options {
        QByteArray user_agent;
        int timeout_ms = 10000;
        // The audio held ahead of the decoder: a file, or a stream without a past,
        // waits for room; a segmented one fetches its next segment only then.
        std::size_t buffer_bytes = std::size_t{1} << 20;
        // The past kept behind the read position: at most this many bytes, and
        // nothing that arrived longer ago than `past_ms`. 0: none.
        std::size_t past_bytes = 0;
        std::int64_t past_ms = 0;
    };

    explicit BufferedByteSource(StreamBuffer::Limits limits);

    int error() const override;
    std::size_t wait_buffered(std::size_t bytes) override;
    std::size_t buffered() const override;
    QByteArray peek(std::size_t bytes) const override;
    std::ptrdiff_t read(char* into, std::size_t size) override;
    std::vector<MetaBlock> take_meta(std::int64_t position) override;
    std::optional<QByteArray> meta_at(std::int64_t position) const override;
    std::vector<MetaBlock> titles_between(std::int64_t from, std::int64_t to) const override;
    bool has_past() const override;
    PastSpan past_span() const override;
    QByteArray past_bytes(std::int64_t from, std::size_t size) const override;
    std::optional<std::int64_t> title_start(std::int64_t position) const override;
    std::int64_t seek(std::int64_t position, const QByteArray& prefix = {}) override;
    std::optional<OggStart> ogg_start(std::int64_t position) const override;
    bool take_fell_behind() override;

    // The clock the past's ages are told by, in milliseconds.
    static std::int64_t now_ms();

protected:
    // After a read made room (the lock no longer held): a reader held back may go on.
    virtual void room_made() {}
    // mutex_ held: the Ogg stream in force at `position`, for readers that follow
    // Ogg pages.
    virtual std::optional<OggStart> ogg_start_locked(std::int64_t position) const;

    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_; // guards everything below, and the readers' own state
    std::condition_variable changed_;
    bool ended_ = false;
    int error_ = 0;
    StreamBuffer buffer_;
    std::int64_t meta_taken_ = -1; // the position of the last title take_meta gave
};
