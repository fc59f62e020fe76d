#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>

// Where playback stands in a stream's kept past, as the player shows it.
struct PastView {
    bool kept = false;    // a past is kept for this stream
    bool movable = false; // playback can be moved within it
    bool paused = false;
    std::int64_t length_ms = 0;
    std::int64_t position_ms = 0; // what is heard, from the oldest audio kept
    std::int64_t behind_ms = 0;   // how far behind the live edge
    bool title_start = false;     // the beginning of the title heard is kept
};

// Where playback can be moved within the past.
enum class PastMove { to_position, title_start, live };

// The recent past of one connection: the audio bytes as received (metadata blocks
// already taken out), each byte known by its stream position (audio bytes since the
// connection began), with the titles the station announced at their positions. It
// only grows at its end and loses whole chunks at its start, so what it holds is
// always one unbroken stretch of the stream.
//
// A plain data structure: the reader that owns it guards it with its own lock.
class StreamPast {
public:
    struct Title {
        std::int64_t position = 0;
        QByteArray text; // as the station sent it
        bool starts_here = false;
    };

    // Chunks this big are allocated and let go as a whole; large enough to come
    // straight from the system and go back to it when dropped.
    static constexpr std::size_t k_chunk_bytes = 256 * 1024;
    // The announcements kept: a station that renames itself in every block still
    // costs a bounded index.
    static constexpr std::size_t k_max_titles = 4096;

    StreamPast();
    ~StreamPast();
    StreamPast(const StreamPast&) = delete;
    StreamPast& operator=(const StreamPast&) = delete;

    void append(const char* data, std::size_t size, std::int64_t now_ms);
    // A title announced where the audio received so far ends. `starts_here`: the
    // audio of that title begins at this position (a change the connection saw,
    // not the name of what was already playing when it began).
    void add_title(QByteArray text, bool starts_here);
    // The same for a title found later where it began (at or after the last one).
    void add_title_at(std::int64_t position, QByteArray text, bool starts_here);

    // The oldest position kept and the position after the newest byte.
    std::int64_t begin() const { return begin_; }
    std::int64_t end() const { return end_; }
    std::size_t size() const { return static_cast<std::size_t>(end_ - begin_); }
    // What the chunks take in memory.
    std::size_t allocated() const { return chunks_.size() * k_chunk_bytes; }

    // Copies up to `size` bytes from `from` (clipped to what is kept); returns the count.
    std::size_t copy(std::int64_t from, char* into, std::size_t size) const;
    QByteArray bytes(std::int64_t from, std::size_t size) const;

    // Lets go of the chunks that end at or before `position`.
    void drop_before(std::int64_t position);
    // Lets go of the oldest chunks while more than `max_bytes` are kept or the oldest
    // chunk's newest byte arrived before `oldest_ms`; the newest chunk stays.
    // Returns whether anything went.
    bool trim(std::size_t max_bytes, std::int64_t oldest_ms);
    // The title in force at `position` (the last one announced at or before it).
    const Title* title_at(std::int64_t position) const;
    // Where the title in force at `position` began, when its beginning was seen and
    // is still kept.
    std::optional<std::int64_t> title_start(std::int64_t position) const;
    // The first announcement after `position`, if any.
    const Title* title_after(std::int64_t position) const;

private:
    struct Chunk {
        std::unique_ptr<char[]> data;
        std::int64_t start = 0;     // stream position of data[0]
        std::size_t used = 0;
        std::int64_t last_ms = 0;   // when its newest byte arrived
    };
    std::deque<Chunk> chunks_;
    std::deque<Title> titles_;
    std::int64_t begin_ = 0;
    std::int64_t end_ = 0;
};

namespace frame_scanner {
enum class Format;
}

// The offset in `bytes` of the first frame that the next frame follows as one of
// the same stream: where playback or a file may start whole. nullopt when there is
// none in `bytes`.
std::optional<qsizetype> first_whole_frame(frame_scanner::Format format, const QByteArray& bytes);
