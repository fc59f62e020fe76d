#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>

// ID3v2 tags as segmented stations send them: at the head of each packed-audio
// segment, in the timed-metadata stream of MPEG-TS, in the message of an fMP4 event
// box. Only what names the track and when it starts is read; everything is bounded
// by the bytes at hand, whatever the tag's own sizes claim.
namespace id3 {

constexpr std::size_t k_header_bytes = 10;
// What is read of one text frame: a title longer than this is cut.
constexpr std::size_t k_max_text_bytes = 4096;
// Frames past this much of a tag are not looked at (a tag may carry pictures).
constexpr std::size_t k_max_parsed_bytes = 1 << 20;

// The whole length of the tag that starts at `head` (header, frames, padding and
// footer) as its header says, or nullopt when `head` is no ID3v2 header. Needs
// k_header_bytes.
std::optional<std::int64_t> tag_length(QByteArrayView head);

struct Tag {
    QString title;        // TIT2
    QString artist;       // TPE1
    QString stream_title; // a TXXX frame named like a stream's title
    // The 33-bit 90 kHz time of the PRIV frame com.apple.streaming.transportStreamTimestamp.
    std::optional<std::int64_t> timestamp;
};

// Reads the frames of the tag at the start of `bytes`; `bytes` may be cut short of
// the length the header claims (what is there is read). nullopt without a header.
std::optional<Tag> parse(QByteArrayView bytes);

// The text of an ID3 text field in its encoding byte's terms (0 ISO-8859-1, 1 UTF-16
// with a byte-order mark, 2 UTF-16BE, 3 UTF-8), up to its first terminator. Bytes
// that are valid multi-byte UTF-8 under encoding 0 are read as UTF-8: encoders that
// ignore the encoding byte are common.
QString decode_text(int encoding, QByteArrayView bytes);

// The metadata text the player shows for a tag (as Vorbis comments give it: artist
// and title kept apart when both are there), or empty when the tag names no track.
QByteArray meta_text(const Tag& tag);

} // namespace id3
