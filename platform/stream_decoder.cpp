#include "platform/stream_decoder.h"

#include "core/log.h"
#include "platform/audio_byte_source.h"
#include "platform/ffmpeg_library.h"
#include "playback/engine_errors.h"
#include "playback/playlist_body.h"
#include "playback/stream_title.h"

#include <algorithm>
#include <chrono>

namespace {

constexpr int k_io_buffer_size = 8192;
// A stream that has not given a single frame after this much is not audio.
constexpr std::int64_t k_first_audio_limit = 1 << 20;
constexpr int k_error_limit = 200;

using IoOpen = int (*)(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**);

const ffmpeg::Api& ff = ffmpeg::api();

} // namespace

QByteArray demuxer_for_content_type(const QByteArray& content_type)
{
    const QByteArray t = media_type(content_type);
    static const struct {
        const char* type;
        const char* format;
    } table[] = {
        {"audio/mpeg", "mp3"}, {"audio/mp3", "mp3"}, {"audio/mpeg3", "mp3"}, {"audio/x-mpeg", "mp3"},
        {"audio/x-mp3", "mp3"}, {"audio/mpg", "mp3"},
        {"audio/aac", "aac"}, {"audio/aacp", "aac"}, {"audio/x-aac", "aac"}, {"audio/x-aacp", "aac"},
        {"audio/aacplus", "aac"},
        {"application/ogg", "ogg"}, {"audio/ogg", "ogg"}, {"audio/x-ogg", "ogg"}, {"application/x-ogg", "ogg"},
        {"audio/vorbis", "ogg"}, {"audio/opus", "ogg"}, {"video/ogg", "ogg"},
        {"audio/flac", "flac"}, {"audio/x-flac", "flac"},
        {"audio/x-ms-wma", "asf"}, {"video/x-ms-asf", "asf"}, {"application/vnd.ms-asf", "asf"},
        {"audio/x-ms-asf", "asf"}, {"video/x-ms-wma", "asf"},
        {"audio/wav", "wav"}, {"audio/x-wav", "wav"}, {"audio/wave", "wav"},
        {"audio/webm", "matroska"}, {"video/webm", "matroska"},
    };
    for (const auto& row : table)
        if (t == row.type)
            return row.format;
    return {};
}

static void log_av_failure(const char* step, const QByteArray& url, int av_error)
{
    if (!log_ffmpeg().isInfoEnabled())
        return;
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    ff.av_strerror(av_error, text, sizeof text);
    qCInfo(log_ffmpeg) << step << "failed:" << (url.isEmpty() ? QByteArrayLiteral("<network stream>") : url) << text;
}

int engine_error_from_av(int av_error)
{
    if (av_error >= 0)
        return 0;
    switch (av_error) {
    case AVERROR(ETIMEDOUT):
        return engine_error::k_timeout;
    case AVERROR(ECONNREFUSED):
    case AVERROR(ENETUNREACH):
    case AVERROR(EHOSTUNREACH):
    case AVERROR(ECONNRESET):
    case AVERROR(EIO): // FFmpeg's answer to a host that does not resolve
        return engine_error::k_no_network;
    case AVERROR_DECODER_NOT_FOUND:
        return engine_error::k_codec;
    case AVERROR_INVALIDDATA:
    case AVERROR_STREAM_NOT_FOUND:
    case AVERROR_DEMUXER_NOT_FOUND:
    case AVERROR_EOF:
        return engine_error::k_file_format;
    default:
        // HTTP error answers, refused protocols, TLS failures.
        return engine_error::k_file_open;
    }
}

StreamDecoder::StreamDecoder(const std::atomic<bool>& cancel)
    : cancel_(cancel)
{
}

StreamDecoder::~StreamDecoder()
{
    // Without FFmpeg nothing was opened.
    if (!ffmpeg::loaded())
        return;
    ff.swr_free(&swr_);
    ff.av_frame_free(&frame_);
    ff.av_packet_free(&packet_);
    ff.avcodec_free_context(&codec_);
    if (format_)
        ff.avformat_close_input(&format_);
    if (io_) {
        ff.av_freep(&io_->buffer);
        ff.avio_context_free(&io_);
    }
}

// Decoder thread (or the connection worker while opening).
int StreamDecoder::read_packet(void* self, std::uint8_t* buffer, int size)
{
    auto* d = static_cast<StreamDecoder*>(self);
    const std::ptrdiff_t n = d->reader_->read(reinterpret_cast<char*>(buffer), static_cast<std::size_t>(size));
    if (n < 0)
        return AVERROR_EXIT;
    // FFmpeg wants an explicit end-of-file code from a read callback, not a count of 0.
    if (n == 0)
        return AVERROR_EOF;
    return static_cast<int>(n);
}

namespace {

std::int64_t steady_ms()
{
    // A steady clock keeps a change of the system time from looking like a stall.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Past FFmpeg's own timeout of one connection, which tells a plain stall first.
constexpr int k_stall_margin_ms = 2000;

} // namespace

int StreamDecoder::interrupt(void* self)
{
    auto* d = static_cast<StreamDecoder*>(self);
    if (d->cancel_.load())
        return 1;
    // Our own reader times out each read itself; a slow but living stream may take
    // longer than that to probe, so the deadline is for FFmpeg's own connections.
    if (d->reader_)
        return 0;
    const std::int64_t limit = d->timeout_ms_ + k_stall_margin_ms;
    const std::int64_t now = steady_ms();
    for (const std::int64_t since : {d->open_since_ms_.load(), d->read_since_ms_.load()}) {
        if (since != 0 && now - since > limit) {
            d->stalled_ = true;
            return 1;
        }
    }
    return 0;
}

bool StreamDecoder::finite() const
{
    // A stream from our own reader is not finite, whatever duration its demuxer reports.
    return !reader_ && format_ && format_->duration != AV_NOPTS_VALUE && format_->duration > 0;
}

// Every connection FFmpeg makes for us (HLS playlists and segments included) gets
// the same timeout and certificate check as the first one.
int StreamDecoder::io_open(AVFormatContext* s, AVIOContext** pb, const char* url, int flags, AVDictionary** options)
{
    auto* d = static_cast<StreamDecoder*>(s->opaque);
    ff.av_dict_set(options, "tls_verify", "1", 0);
    ff.av_dict_set_int(options, "rw_timeout", static_cast<std::int64_t>(d->timeout_ms_) * 1000, 0);
    ff.av_dict_set(options, "reconnect", "0", 0);
    return reinterpret_cast<IoOpen>(d->default_io_open_)(s, pb, url, flags, options);
}

int StreamDecoder::open(const Input& input, int output_rate)
{
    timeout_ms_ = input.timeout_ms;
    open_since_ms_ = steady_ms();
    const int code = open_steps(input, output_rate);
    open_since_ms_ = 0;
    return code != 0 && stalled_ ? engine_error::k_timeout : code;
}

int StreamDecoder::open_steps(const Input& input, int output_rate)
{
    if (!ffmpeg::load())
        return engine_error::k_codec;
    output_rate_ = output_rate;
    packet_ = ff.av_packet_alloc();
    frame_ = ff.av_frame_alloc();
    if (!packet_ || !frame_)
        return engine_error::k_file_format;
    int code = open_format(input);
    if (code != 0)
        return code;
    code = open_codec();
    if (code != 0)
        return code;
    // Decode up to the first audio so that a stream that is not audio fails here,
    // while the user still sees the connecting text.
    while (!cancel_) {
        if (decode_more(first_audio_) && !drop_leading_silence())
            return 0;
        if (draining_ || position_ > k_first_audio_limit || consecutive_errors_ >= k_error_limit)
            break;
    }
    return engine_error::k_file_format;
}

// A stream joined on air (or moved to a frame of its past) begins inside a frame
// whose bits lie partly in frames never given to the decoder: an MP3 decoder makes
// that frame, and half of the next, digital silence (40 ms at 44.1 kHz). It is no
// sound of the station and would only come before its first one. The drop stops at
// the first sample that is not zero and after k_leading_silence_ms, so a station
// that sends silence still opens. Whether the first audio is still to come.
bool StreamDecoder::drop_leading_silence()
{
    const std::size_t most = static_cast<std::size_t>(output_rate_) * k_leading_silence_ms / 1000;
    const std::size_t frames = first_audio_.size() / 2;
    std::size_t silent = 0;
    while (silent < frames && leading_dropped_ + silent < most && first_audio_[silent * 2] == 0.0f
           && first_audio_[silent * 2 + 1] == 0.0f)
        ++silent;
    first_audio_.erase(first_audio_.begin(), first_audio_.begin() + static_cast<std::ptrdiff_t>(silent * 2));
    leading_dropped_ += silent;
    return first_audio_.empty();
}

int StreamDecoder::open_format(const Input& input)
{
    format_ = ff.avformat_alloc_context();
    if (!format_)
        return engine_error::k_file_format;
    format_->interrupt_callback.callback = &StreamDecoder::interrupt;
    format_->interrupt_callback.opaque = this;
    format_->opaque = this;
    default_io_open_ = reinterpret_cast<void*>(format_->io_open);
    if (default_io_open_)
        format_->io_open = &StreamDecoder::io_open;

    const AVInputFormat* forced = input.format.isEmpty() ? nullptr : ff.av_find_input_format(input.format.constData());
    AVDictionary* options = nullptr;
    if (input.reader) {
        reader_ = input.reader;
        auto* buffer = static_cast<unsigned char*>(ff.av_malloc(k_io_buffer_size));
        io_ = ff.avio_alloc_context(buffer, k_io_buffer_size, 0, this, &StreamDecoder::read_packet, nullptr, nullptr);
        if (!io_) {
            ff.av_free(buffer);
            return engine_error::k_file_format;
        }
        io_->seekable = 0;
        format_->pb = io_;
        format_->flags |= AVFMT_FLAG_CUSTOM_IO;
        // Probing (only for types we cannot name) looks at a bounded head.
        format_->format_probesize = 64 * 1024;
    } else {
        ff.av_dict_set(&options, "user_agent", input.user_agent.constData(), 0);
        ff.av_dict_set_int(&options, "rw_timeout", static_cast<std::int64_t>(input.timeout_ms) * 1000, 0);
        ff.av_dict_set(&options, "tls_verify", "1", 0);
        ff.av_dict_set(&options, "reconnect", "0", 0);
        // A playlist from the network must not reach local files or odd protocols.
        ff.av_dict_set(&options, "protocol_whitelist", "http,https,tls,tcp,crypto,mmsh,mmst,httpproxy", 0);
        // A live HLS station starts at its newest segment: one segment to fetch
        // before the first sound, not three.
        if (input.format == "hls")
            ff.av_dict_set(&options, "live_start_index", "-1", 0);
    }
    const QByteArray url = input.reader ? QByteArray() : input.url;
    int r = ff.avformat_open_input(&format_, url.isEmpty() ? nullptr : url.constData(), forced, &options);
    ff.av_dict_free(&options);
    if (r < 0) {
        format_ = nullptr; // freed by avformat_open_input on failure
        log_av_failure("open", url, r);
        return cancel_ ? engine_error::k_unknown : engine_error_from_av(r);
    }
    // Without a named demuxer (or for HLS, whose segments are MPEG-TS) the stream's
    // parameters must be found by looking; a named one knows them from its header.
    if (!forced || !input.reader) {
        format_->max_analyze_duration = 2 * AV_TIME_BASE;
        r = ff.avformat_find_stream_info(format_, nullptr);
        if (r < 0) {
            log_av_failure("stream info", url, r);
            return cancel_ ? engine_error::k_unknown : engine_error_from_av(r);
        }
    }
    for (unsigned i = 0; i < format_->nb_streams; ++i) {
        if (format_->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            stream_index_ = static_cast<int>(i);
            break;
        }
    }
    if (stream_index_ < 0)
        return engine_error::k_file_format;
    return 0;
}

int StreamDecoder::open_codec()
{
    const AVCodecParameters* par = format_->streams[stream_index_]->codecpar;
    if (par->codec_id == AV_CODEC_ID_NONE)
        return engine_error::k_file_format;
    const AVCodec* codec = ff.avcodec_find_decoder(par->codec_id);
    if (!codec)
        return engine_error::k_codec;
    codec_ = ff.avcodec_alloc_context3(codec);
    if (!codec_ || ff.avcodec_parameters_to_context(codec_, par) < 0)
        return engine_error::k_codec;
    codec_->pkt_timebase = format_->streams[stream_index_]->time_base;
    if (ff.avcodec_open2(codec_, codec, nullptr) < 0)
        return engine_error::k_codec;
    note_comments();
    return 0;
}

bool StreamDecoder::decode_more(std::vector<float>& out)
{
    if (!first_audio_.empty()) {
        out.insert(out.end(), first_audio_.begin(), first_audio_.end());
        first_audio_.clear();
        first_audio_.shrink_to_fit();
        return true;
    }
    while (!cancel_) {
        const int got = ff.avcodec_receive_frame(codec_, frame_);
        if (got == 0) {
            consecutive_errors_ = 0;
            const bool some = convert(out);
            ff.av_frame_unref(frame_);
            if (some)
                return true;
            continue;
        }
        if (got == AVERROR_EOF)
            return false;
        if (got != AVERROR(EAGAIN)) {
            // A broken frame: skip it, the next one usually decodes.
            if (++consecutive_errors_ >= k_error_limit)
                return false;
            continue;
        }
        if (draining_)
            return false;
        read_since_ms_ = steady_ms();
        const int r = ff.av_read_frame(format_, packet_);
        read_since_ms_ = 0;
        if (r < 0) {
            // The end of the stream (or of the connection): let the decoder give out
            // what it still holds.
            draining_ = true;
            if (stalled_) {
                read_error_ = engine_error::k_timeout;
                qCInfo(log_ffmpeg) << "read stalled for" << timeout_ms_ + k_stall_margin_ms << "ms";
            } else if (r != AVERROR_EOF) {
                read_error_ = engine_error_from_av(r);
                log_av_failure("read", {}, r);
            }
            ff.avcodec_send_packet(codec_, nullptr);
            continue;
        }
        if (packet_->stream_index != stream_index_) {
            ff.av_packet_unref(packet_);
            continue;
        }
        // Ogg names only a page's first packet: the others lie in the same page, not
        // where the demuxer's read-ahead has got to.
        if (packet_->pos >= 0) {
            position_ = packet_->pos;
            packet_positions_ = true;
        } else if (format_->pb && !packet_positions_) {
            position_ = ff.avio_seek(format_->pb, 0, SEEK_CUR);
        }
        note_comments();
        packet_bytes_ += packet_->size;
        const int sent = ff.avcodec_send_packet(codec_, packet_);
        ff.av_packet_unref(packet_);
        if (sent < 0 && sent != AVERROR(EAGAIN)) {
            if (++consecutive_errors_ >= k_error_limit)
                return false;
        }
    }
    return false;
}

void StreamDecoder::note_comments()
{
    AVStream* stream = format_->streams[stream_index_];
    const bool stream_updated = stream->event_flags & AVSTREAM_EVENT_FLAG_METADATA_UPDATED;
    const bool format_updated = format_->event_flags & AVFMT_EVENT_FLAG_METADATA_UPDATED;
    stream->event_flags &= ~AVSTREAM_EVENT_FLAG_METADATA_UPDATED;
    format_->event_flags &= ~AVFMT_EVENT_FLAG_METADATA_UPDATED;
    // The first call (at open) reads the comments of the stream's header.
    if (!stream_updated && !format_updated && comment_meta_checked_)
        return;
    comment_meta_checked_ = true;
    auto tag = [&](const char* key) {
        const AVDictionaryEntry* e = ff.av_dict_get(stream->metadata, key, nullptr, 0);
        if (!e)
            e = ff.av_dict_get(format_->metadata, key, nullptr, 0);
        return e ? QString::fromUtf8(e->value) : QString();
    };
    const QString meta = meta_from_comments(tag("artist"), tag("title"));
    if (!meta.isEmpty())
        comment_meta_ = meta.toUtf8();
}

std::optional<QByteArray> StreamDecoder::take_comment_meta()
{
    // The swap leaves the member empty, so each title is handed out once.
    std::optional<QByteArray> out;
    out.swap(comment_meta_);
    return out;
}

bool StreamDecoder::convert(std::vector<float>& out)
{
    if (frame_->sample_rate <= 0 || frame_->nb_samples <= 0)
        return false;
    decoded_seconds_ += static_cast<double>(frame_->nb_samples) / frame_->sample_rate;
    AVChannelLayout layout{};
    if (frame_->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || frame_->ch_layout.nb_channels <= 0) {
        const int channels = frame_->ch_layout.nb_channels > 0 ? frame_->ch_layout.nb_channels : codec_->ch_layout.nb_channels;
        if (channels <= 0)
            return false;
        ff.av_channel_layout_default(&layout, channels);
    } else if (ff.av_channel_layout_copy(&layout, &frame_->ch_layout) < 0) {
        return false;
    }
    const std::uint64_t mask = layout.order == AV_CHANNEL_ORDER_NATIVE ? layout.u.mask : 0;
    // A stream may change its rate or channels mid-way (HE-AAC, a new Ogg chain):
    // the resampler follows.
    if (!swr_ || frame_->sample_rate != swr_rate_ || frame_->format != swr_format_ || mask != swr_layout_
        || layout.nb_channels != swr_channels_) {
        ff.swr_free(&swr_);
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        if (ff.swr_alloc_set_opts2(&swr_, &stereo, AV_SAMPLE_FMT_FLT, output_rate_, &layout,
                                static_cast<AVSampleFormat>(frame_->format), frame_->sample_rate, 0, nullptr) < 0
            || ff.swr_init(swr_) < 0) {
            ff.swr_free(&swr_);
            ff.av_channel_layout_uninit(&layout);
            return false;
        }
        swr_rate_ = frame_->sample_rate;
        swr_format_ = frame_->format;
        swr_layout_ = mask;
        swr_channels_ = layout.nb_channels;
    }
    ff.av_channel_layout_uninit(&layout);
    const int room = ff.swr_get_out_samples(swr_, frame_->nb_samples);
    if (room <= 0)
        return false;
    const std::size_t start = out.size();
    out.resize(start + static_cast<std::size_t>(room) * 2);
    auto* dst = reinterpret_cast<std::uint8_t*>(out.data() + start);
    const int made = ff.swr_convert(swr_, &dst, room, const_cast<const std::uint8_t**>(frame_->extended_data),
                                 frame_->nb_samples);
    out.resize(start + static_cast<std::size_t>(std::max(made, 0)) * 2);
    return made > 0;
}
