#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

class AudioByteSource;
struct AVFormatContext;
struct AVCodecContext;
struct AVIOContext;
struct AVPacket;
struct AVFrame;
struct SwrContext;
struct AVDictionary;

// Demuxes and decodes one stream and turns it into interleaved float stereo at the
// output rate. The bytes come either from our HTTP reader through a custom
// AVIOContext (with the demuxer named from the Content-Type, since probing an MP3
// stream costs seconds) or, for HLS and mms, from FFmpeg's own protocols.
class StreamDecoder {
public:
    struct Input {
        AudioByteSource* reader = nullptr; // when set, the bytes come from here
        QByteArray url;                     // otherwise FFmpeg opens this itself
        QByteArray format;                  // demuxer to use; empty = probe
        QByteArray user_agent;
        int timeout_ms = 10000;
    };

    // `cancel` ends every blocking step soon after it turns true.
    explicit StreamDecoder(const std::atomic<bool>& cancel);
    ~StreamDecoder();
    StreamDecoder(const StreamDecoder&) = delete;
    StreamDecoder& operator=(const StreamDecoder&) = delete;

    // Blocks until the first audio is decoded. Returns 0 or an engine error code.
    int open(const Input& input, int output_rate);

    // Decodes on until some audio was added to `out` (true), or the stream ended.
    bool decode_more(std::vector<float>& out);
    // Once decode_more gave up: the engine error code of the read that failed, or 0
    // for a clean end of the stream.
    int read_error() const { return read_error_; }
    // FFmpeg reads the network itself and the stream has a known length (an HLS
    // playlist that is complete): it is a recording that was played through, not a
    // station, once it ends cleanly.
    bool finite() const;

    // The byte position of the latest packet read, where the stream's metadata
    // positions are counted.
    std::int64_t position() const { return position_; }

    // The compressed bytes one second of this stream takes, as decoded so far (0
    // until a second was).
    double bytes_per_second() const { return decoded_seconds_ >= 1.0 ? packet_bytes_ / decoded_seconds_ : 0.0; }

    // The Vorbis-comment title in ICY form when the stream brought new comments.
    std::optional<QByteArray> take_comment_meta();

private:
    static int read_packet(void* self, std::uint8_t* buffer, int size);
    static int interrupt(void* self);
    static int io_open(AVFormatContext* s, AVIOContext** pb, const char* url, int flags, AVDictionary** options);

    int open_steps(const Input& input, int output_rate);
    int open_format(const Input& input);
    int open_codec();
    bool convert(std::vector<float>& out);
    bool drop_leading_silence();
    void note_comments();

    const std::atomic<bool>& cancel_;
    AudioByteSource* reader_ = nullptr;
    AVFormatContext* format_ = nullptr;
    AVIOContext* io_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    SwrContext* swr_ = nullptr;
    int stream_index_ = -1;
    int output_rate_ = 44100;
    int timeout_ms_ = 10000;
    std::int64_t position_ = 0;
    bool packet_positions_ = false; // the demuxer tells where its packets lie
    double packet_bytes_ = 0;
    double decoded_seconds_ = 0;
    bool draining_ = false;
    int read_error_ = 0;
    int consecutive_errors_ = 0;
    // When the open or the read in progress began (steady clock, ms; 0 when none is).
    // FFmpeg waits for a live HLS playlist to grow as long as it likes: an open or a
    // read that gets nowhere for longer than the network timeout is a stalled station.
    std::atomic<std::int64_t> open_since_ms_{0};
    std::atomic<std::int64_t> read_since_ms_{0};
    std::atomic<bool> stalled_{false};
    std::vector<float> first_audio_;
    static constexpr int k_leading_silence_ms = 60;
    std::size_t leading_dropped_ = 0; // frames
    std::optional<QByteArray> comment_meta_;
    bool comment_meta_checked_ = false;
    void* default_io_open_ = nullptr;

    // The input layout the resampler was set up for.
    int swr_rate_ = 0;
    int swr_format_ = -1;
    std::uint64_t swr_layout_ = 0;
    int swr_channels_ = 0;
};

// The demuxer for a Content-Type, or empty when the stream must be probed.
QByteArray demuxer_for_content_type(const QByteArray& content_type);

// The engine error code for an FFmpeg error.
int engine_error_from_av(int av_error);
