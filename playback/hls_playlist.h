#pragma once

#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <vector>

// The text of a segmented (HLS) station: either a master playlist that lists
// variants of the stream, or a media playlist that lists its segments. Only http
// and https links are kept; relative ones are made absolute against the address the
// text came from.
namespace hls {

// What a playlist may list: a live window holds a few dozen, a long recording a few
// thousand; past this the rest is not read.
constexpr std::size_t k_max_entries = 20000;

struct Variant {
    QString url;
    std::int64_t bandwidth = 0;
    QString codecs;
    QString audio_group;
};

struct AudioRendition {
    QString url;
    QString group;
    bool is_default = false;
};

struct Segment {
    std::int64_t sequence = 0;
    QString url;
    double duration = 0;
    // The stream's timing and coding may start anew here.
    bool discontinuity = false;
    // The init section (EXT-X-MAP) the segment's fragments need; empty for none.
    QString init_url;
};

struct Playlist {
    bool master = false;
    std::vector<Variant> variants;
    std::vector<AudioRendition> audio;

    double target_duration = 0;
    std::vector<Segment> segments;
    // No more segments will come: a recording, not a live window.
    bool ended = false;
    // Something we do not read ourselves (encryption, byte ranges): FFmpeg's own HLS
    // reader plays such a station.
    bool needs_other_reader = false;
};

Playlist parse_playlist(QByteArrayView text, const QString& base_url);

// The link of the stream to play from a master playlist: a variant whose codecs are
// all audio (the richest one), else an audio rendition of a variant's group, else the
// leanest variant. Empty when there is none.
QString choose_audio(const Playlist& master);

} // namespace hls
