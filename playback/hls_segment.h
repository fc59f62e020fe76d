#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

// Takes the audio and the timed titles out of the segments of a segmented (HLS)
// station, whichever way they come: packed audio (ADTS, MPEG audio, AC-3) behind an
// ID3 tag, MPEG-TS with a timed-ID3 stream, or fragmented MP4 with ID3 event boxes.
// The audio comes out as one elementary stream of whole frames that a plain demuxer
// reads (fMP4's AAC gets ADTS headers), and each title at the byte of that stream
// where its time falls: the player shows it when that byte is heard, the recorder
// cuts there. Segments come in playlist order; titles that belong to a later
// segment wait for it.
namespace hls {

enum class Codec { unknown, aac, mp3, ac3, eac3 };

// The FFmpeg demuxer for the elementary stream, and the extension a recording of it gets.
const char* demuxer_name(Codec codec);
const char* file_extension(Codec codec);

struct TitleAt {
    std::int64_t offset = 0; // in the segment's audio
    QByteArray meta;         // as the player's metadata texts (stream_title.h)
};

struct Unpacked {
    Codec codec = Codec::unknown;
    QByteArray audio;
    std::vector<TitleAt> titles;
    // Neither carrier nor codec is one taken apart here (encrypted samples, Opus in
    // MP4, LATM): FFmpeg's own HLS reader plays such a station.
    bool unsupported = false;
};

class SegmentUnpacker {
public:
    // A segment past this size is not read; nor is an ID3 stream packet past this.
    static constexpr std::size_t k_max_segment_bytes = std::size_t{32} << 20;
    static constexpr std::size_t k_max_id3_bytes = std::size_t{1} << 20;
    // A title whose time lies this far past the audio is taken as it comes: a time
    // of the station's that will never be reached must not hold it back for ever.
    static constexpr double k_max_title_lead_s = 30.0;

    // An fMP4 stream's init section (EXT-X-MAP).
    void set_init_section(QByteArrayView init);
    // The next segment's times and coding may start anew; titles still waiting go
    // with its first byte.
    void discontinuity();
    Unpacked unpack(QByteArrayView segment);

private:
    struct Pending {
        std::optional<double> seconds; // none: at the next audio
        QByteArray meta;
    };
    struct Unit {
        std::int64_t offset;
        double seconds;
    };
    struct Track {
        std::uint32_t id = 0;
        std::uint32_t timescale = 0;
        Codec codec = Codec::unknown;
        bool unsupported = false;
        std::uint8_t adts[2] = {0, 0}; // profile, rate index and channels of the ADTS header
        int adts_channels = 0;
        std::uint32_t default_duration = 0;
        std::uint32_t default_size = 0;
    };

    void unpack_packed(QByteArrayView data, Unpacked& out);
    void unpack_ts(QByteArrayView data, Unpacked& out, std::vector<Unit>& units);
    void unpack_fmp4(QByteArrayView data, Unpacked& out, std::vector<Unit>& units);
    void read_moov(QByteArrayView moov);
    void add_title(const QByteArray& tag_bytes, std::optional<double> seconds);
    void place_titles(const std::vector<Unit>& units, Unpacked& out);
    std::int64_t unwrap_pts(std::int64_t pts);

    std::deque<Pending> pending_;
    std::optional<std::int64_t> pts_reference_;
    std::optional<double> last_seconds_; // of the latest audio unit
    // MPEG-TS: the programme's streams, kept from segment to segment.
    int pmt_pid_ = -1;
    int audio_pid_ = -1;
    int id3_pid_ = -1;
    Codec ts_codec_ = Codec::unknown;
    bool ts_unsupported_ = false;
    // fMP4.
    Track track_;
    bool have_track_ = false;
    std::optional<std::uint64_t> next_decode_time_;
};

} // namespace hls
