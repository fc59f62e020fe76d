#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

// Where the frames of a compressed audio stream begin, so that a recording can be
// cut between two frames and a new file can start on a whole frame.
namespace frame_scanner {

enum class Format { mp3, adts, ogg, raw };

// The stream format a recording is cut by, from its file extension.
Format format_for_extension(const QString& extension);

// What identifies frames of one stream: a header that matches the previous one's
// key belongs to the same stream.
struct FrameHeader {
    std::size_t length = 0; // the whole frame (or page), header included
    std::uint32_t key = 0;
    bool begins_stream = false; // Ogg: the first page of a logical stream
};

// Reads the header at `data`; nullopt when it is not a frame header or more bytes
// are needed to tell (`size` too small). The header bytes needed: 4 (MP3), 7
// (ADTS), 27 plus the segment table (Ogg).
std::optional<FrameHeader> read_header(Format format, const unsigned char* data, std::size_t size);

// The most bytes a header needs before read_header can answer.
std::size_t max_header_bytes(Format format);

// The TITLE and ARTIST comments of an Ogg stream's comment header packet (Vorbis
// or Opus), as "ARTIST - TITLE" or whichever is there; nullopt when the packet is
// no comment header or names neither.
std::optional<QString> ogg_comment_title(const QByteArray& packet);

} // namespace frame_scanner
