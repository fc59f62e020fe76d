/*
 * Copies the audio packets of a network stream, without decoding them, into a bare AAC or MP3 byte
 * stream handed to a sink. run() opens the input, picks one audio stream, sets up a muxer whose
 * output goes through write_packet() to the sink, and then loops over reads until the end, a
 * failure or a stop. While FFmpeg blocks it polls interrupted(), which reads the stop flag and the
 * start time kept in Watch. Both Watch and Output live on run()'s stack and carry back why FFmpeg
 * gave up.
 */
#include "platform/hls_remuxer.h"

#include "platform/ffmpeg_library.h"

#include <chrono>
#include <memory>

namespace {

// Refers to the table itself, whose pointers are null until ffmpeg::load() fills them, so run()
// loads before it makes any call through it.
const ffmpeg::Api& ff = ffmpeg::api();

// A read that brings nothing for this long is a station gone quiet. FFmpeg's own
// timeout covers one connection only: waiting for a live playlist to grow, it
// reloads the playlist again and again and would never give up.
constexpr std::chrono::milliseconds k_stall{12000};

struct Watch {
    const std::atomic<bool>* stop = nullptr;
    std::atomic<std::chrono::steady_clock::rep> since{0}; // 0: no read in progress
    bool stalled = false;

    void begin() { since = std::chrono::steady_clock::now().time_since_epoch().count(); }
    void end() { since = 0; }
};

// FFmpeg thread (the caller's): asks whether to give up a wait.
int interrupted(void* opaque)
{
    auto* watch = static_cast<Watch*>(opaque);
    // Stop is tested first, so a wait ended by the user is not also recorded as a stall.
    if (watch->stop->load())
        return 1;
    const auto since = watch->since.load();
    if (since != 0
        && std::chrono::steady_clock::now().time_since_epoch() - std::chrono::steady_clock::duration(since) > k_stall) {
        watch->stalled = true;
        return 1;
    }
    return 0;
}

struct Output {
    const HlsRemuxer::Sink* sink = nullptr;
    bool refused = false;
};

// FFmpeg 5 passes the bytes as writable; they are only read here.
int write_packet(void* opaque, std::uint8_t* data, int size)
{
    auto* output = static_cast<Output*>(opaque);
    // A sink that returns false is remembered in `refused`, which lets run() tell a refusal from
    // an error of the muxer's own.
    if (size > 0 && !(*output->sink)(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size))) {
        output->refused = true;
        return AVERROR(EIO);
    }
    return size;
}

QString error_text(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    ff.av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

struct InputCloser {
    void operator()(AVFormatContext* c) const { ff.avformat_close_input(&c); }
};
struct OutputCloser {
    void operator()(AVFormatContext* c) const
    {
        // The buffer is freed through pb because FFmpeg may have replaced the one first given, and
        // before the context because avio_context_free() does not free it. pb is null when setup
        // failed early.
        if (c->pb) {
            ff.av_freep(&c->pb->buffer);
            ff.avio_context_free(&c->pb);
        }
        ff.avformat_free_context(c);
    }
};
struct PacketFreer {
    void operator()(AVPacket* p) const { ff.av_packet_free(&p); }
};

} // namespace

HlsRemuxer::Outcome HlsRemuxer::run(const QByteArray& url, const QByteArray& user_agent, const std::atomic<bool>& stop,
                                    const Format& format, const Sink& sink, QString* why)
{
    if (!ffmpeg::load())
        return Outcome::failed;
    // Allocated by hand so that the interrupt callback is already in place while the input is
    // being opened.
    AVFormatContext* raw_in = ff.avformat_alloc_context();
    if (!raw_in)
        return Outcome::failed;
    Watch watch;
    watch.stop = &stop;
    raw_in->interrupt_callback.callback = &interrupted;
    raw_in->interrupt_callback.opaque = &watch;
    AVDictionary* options = nullptr;
    ff.av_dict_set(&options, "user_agent", user_agent.constData(), 0);
    // FFmpeg's own network waits have no end unless told; a station that goes
    // quiet counts as a drop after this long.
    ff.av_dict_set(&options, "rw_timeout", "10000000", 0);
    ff.av_dict_set(&options, "tls_verify", "1", 0);
    // A playlist names segments; it must not reach files or other protocols.
    ff.av_dict_set(&options, "protocol_whitelist", "http,https,tcp,tls,crypto", 0);
    // One window covers both opening and probing: together they have 12 s before interrupted()
    // gives up.
    watch.begin();
    int result = ff.avformat_open_input(&raw_in, url.constData(), nullptr, &options);
    ff.av_dict_free(&options);
    // avformat_open_input() frees the context itself when it fails, so the owning pointer is made
    // only after this check.
    if (result < 0) {
        *why = error_text(result);
        return stop ? Outcome::stopped : Outcome::failed;
    }
    std::unique_ptr<AVFormatContext, InputCloser> in(raw_in);
    result = ff.avformat_find_stream_info(in.get(), nullptr);
    watch.end();
    if (result < 0) {
        *why = error_text(result);
        return stop ? Outcome::stopped : Outcome::failed;
    }
    const int index = ff.av_find_best_stream(in.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0) {
        *why = error_text(index);
        return Outcome::unsupported;
    }
    const AVStream* source = in->streams[index];
    const char* muxer = nullptr;
    QString extension;
    // Only codecs with a muxer that writes plain frames are taken; for others the codec's name is
    // returned as the reason.
    switch (source->codecpar->codec_id) {
    case AV_CODEC_ID_AAC: muxer = "adts"; extension = QStringLiteral("aac"); break;
    case AV_CODEC_ID_MP3: muxer = "mp3"; extension = QStringLiteral("mp3"); break;
    default:
        *why = QString::fromUtf8(ff.avcodec_get_name(source->codecpar->codec_id));
        return Outcome::unsupported;
    }

    AVFormatContext* raw_out = nullptr;
    if (ff.avformat_alloc_output_context2(&raw_out, nullptr, muxer, nullptr) < 0 || !raw_out)
        return Outcome::failed;
    std::unique_ptr<AVFormatContext, OutputCloser> out(raw_out);
    AVStream* target = ff.avformat_new_stream(out.get(), nullptr);
    if (!target || ff.avcodec_parameters_copy(target->codecpar, source->codecpar) < 0)
        return Outcome::failed;
    // The tag belongs to the source container; 0 lets the muxer choose its own.
    target->codecpar->codec_tag = 0;
    target->time_base = source->time_base;
    Output output{&sink};
    constexpr int k_buffer = 4096;
    auto* buffer = static_cast<unsigned char*>(ff.av_malloc(k_buffer));
    // Write-only and without a seek function, so the muxer cannot go back to patch bytes the sink
    // already has.
    out->pb = ff.avio_alloc_context(buffer, k_buffer, 1, &output, nullptr, &write_packet, nullptr);
    if (!out->pb) {
        // No context has taken the buffer over yet, so OutputCloser would not free it.
        ff.av_free(buffer);
        return Outcome::failed;
    }
    // The recorder tags its files itself; no tag or index frame of the muxer's.
    AVDictionary* mux_options = nullptr;
    ff.av_dict_set(&mux_options, "id3v2_version", "0", 0);
    ff.av_dict_set(&mux_options, "write_xing", "0", 0);
    result = ff.avformat_write_header(out.get(), &mux_options);
    ff.av_dict_free(&mux_options);
    if (result < 0) {
        *why = error_text(result);
        return Outcome::failed;
    }
    format(extension);

    std::unique_ptr<AVPacket, PacketFreer> packet(ff.av_packet_alloc());
    Outcome outcome = Outcome::ended;
    while (!stop) {
        // Each read gets a fresh window, and time spent in the sink is not counted.
        watch.begin();
        result = ff.av_read_frame(in.get(), packet.get());
        watch.end();
        if (result < 0) {
            // The order matters: an interrupted read comes back as an ordinary error, so the stop
            // flag and the stall mark are asked before the code is interpreted.
            if (stop)
                outcome = Outcome::stopped;
            else if (watch.stalled) {
                *why = QStringLiteral("no audio for %1 s").arg(k_stall.count() / 1000);
                outcome = Outcome::failed;
            } else if (result == AVERROR_EOF)
                outcome = Outcome::ended;
            else {
                *why = error_text(result);
                outcome = Outcome::failed;
            }
            break;
        }
        if (packet->stream_index == index) {
            packet->stream_index = 0;
            // avformat_write_header() may have changed the target's time base. From 1/90000 to
            // 1/44100, a timestamp of 90000 becomes 44100.
            ff.av_packet_rescale_ts(packet.get(), source->time_base, target->time_base);
            packet->pos = -1;
            result = ff.av_write_frame(out.get(), packet.get());
            // Hands each packet to the sink at once instead of when the 4096-byte buffer fills,
            // and so brings a refusal to light before the next read.
            ff.avio_flush(out->pb);
            if (result < 0 || output.refused) {
                ff.av_packet_unref(packet.get());
                outcome = Outcome::failed;
                if (!output.refused)
                    *why = error_text(result);
                break;
            }
        }
        ff.av_packet_unref(packet.get());
    }
    // A stop overrides whatever the loop decided, also when the flag was set between two reads.
    if (stop)
        outcome = Outcome::stopped;
    // The trailer goes through the sink as well, so it is left out once the sink has refused data.
    if (!output.refused) {
        ff.av_write_trailer(out.get());
        ff.avio_flush(out->pb);
    }
    return outcome;
}
