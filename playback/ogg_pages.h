#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

// Follows the pages of an Ogg stream as it arrives and keeps, for each logical
// stream (a chained station starts one per song), the pages of its headers: a
// decoder started anywhere inside that stream needs them first. Positions are
// stream positions, as the reader counts them.
class OggPages {
public:
    struct Stream {
        std::int64_t start = 0;   // position of its first page
        std::uint32_t serial = 0;
        QByteArray headers;       // its header pages, whole
        bool complete = false;    // the headers are all in (audio pages followed)
        std::optional<QString> title; // "ARTIST - TITLE" from its comment header
    };

    // The header pages of one stream may weigh this much at most; a stream whose
    // headers are larger cannot be started in the middle.
    static constexpr std::size_t k_max_headers = 512 * 1024;
    static constexpr std::size_t k_max_streams = 256;

    // The bytes that follow those given before (the first call starts at position
    // 0); returns the streams whose headers were completed by them.
    std::vector<Stream> feed(const char* data, std::size_t size);

    // The stream in force at `position`, when its beginning is known.
    const Stream* stream_at(std::int64_t position) const;
    // Forgets the streams that began before `position`, but the one in force there.
    void drop_before(std::int64_t position);

private:
    void begin_page(std::vector<Stream>& completed);
    void end_page();

    std::int64_t position_ = 0;  // of the next byte fed
    QByteArray head_;            // the page header being read
    std::int64_t head_position_ = 0;
    std::size_t body_left_ = 0;  // bytes of the current page's body still to come
    bool collecting_ = false;    // the current page is a header page, kept whole
    QByteArray page_;
    std::deque<Stream> streams_;
};

// The title in the comment header of an Ogg stream's header pages, if it names one.
std::optional<QString> ogg_headers_title(const QByteArray& headers);
