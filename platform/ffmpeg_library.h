#pragma once

// FFmpeg, opened when the first stream needs it instead of linked into the program.
// Debian's FFmpeg pulls in about 75 shared objects of its own (video codecs, TLS,
// Blu-ray, ...): linked, the loader mapped and relocated every one of them before
// main, which was a third of the time to the windows, and each symbol Qt resolved
// afterwards searched that longer list. Opened on its own (RTLD_LOCAL), they stay
// out of the program's lookup scope and load on a worker once the windows are up.
//
// The functions are called through the table, e.g. ffmpeg::api().av_read_frame(...);
// nothing links to FFmpeg itself, so a direct call does not link.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/tx.h>
#include <libswresample/swresample.h>
}

namespace ffmpeg {

// (library, function): every FFmpeg function the program calls.
#define ONDARI_FFMPEG_FUNCTIONS(X)                                                                                      \
    X(avutil, av_channel_layout_copy)                                                                                  \
    X(avutil, av_channel_layout_default)                                                                               \
    X(avutil, av_channel_layout_uninit)                                                                                \
    X(avutil, av_dict_free)                                                                                            \
    X(avutil, av_dict_get)                                                                                             \
    X(avutil, av_dict_set)                                                                                             \
    X(avutil, av_dict_set_int)                                                                                         \
    X(avutil, av_frame_alloc)                                                                                          \
    X(avutil, av_frame_free)                                                                                           \
    X(avutil, av_frame_unref)                                                                                          \
    X(avutil, av_free)                                                                                                 \
    X(avutil, av_freep)                                                                                                \
    X(avutil, av_log_format_line2)                                                                                     \
    X(avutil, av_log_get_level)                                                                                        \
    X(avutil, av_log_set_callback)                                                                                     \
    X(avutil, av_log_set_level)                                                                                        \
    X(avutil, av_malloc)                                                                                               \
    X(avutil, av_strerror)                                                                                             \
    X(avutil, av_tx_init)                                                                                              \
    X(avutil, av_tx_uninit)                                                                                            \
    X(swresample, swr_alloc_set_opts2)                                                                                 \
    X(swresample, swr_convert)                                                                                         \
    X(swresample, swr_free)                                                                                            \
    X(swresample, swr_get_out_samples)                                                                                 \
    X(swresample, swr_init)                                                                                            \
    X(avcodec, av_packet_alloc)                                                                                        \
    X(avcodec, av_packet_free)                                                                                         \
    X(avcodec, av_packet_rescale_ts)                                                                                   \
    X(avcodec, av_packet_unref)                                                                                        \
    X(avcodec, avcodec_alloc_context3)                                                                                 \
    X(avcodec, avcodec_find_decoder)                                                                                   \
    X(avcodec, avcodec_free_context)                                                                                   \
    X(avcodec, avcodec_get_name)                                                                                       \
    X(avcodec, avcodec_open2)                                                                                          \
    X(avcodec, avcodec_parameters_copy)                                                                                \
    X(avcodec, avcodec_parameters_to_context)                                                                          \
    X(avcodec, avcodec_receive_frame)                                                                                  \
    X(avcodec, avcodec_send_packet)                                                                                    \
    X(avformat, av_find_best_stream)                                                                                   \
    X(avformat, av_find_input_format)                                                                                  \
    X(avformat, av_read_frame)                                                                                         \
    X(avformat, av_write_frame)                                                                                        \
    X(avformat, av_write_trailer)                                                                                      \
    X(avformat, avformat_alloc_context)                                                                                \
    X(avformat, avformat_alloc_output_context2)                                                                        \
    X(avformat, avformat_close_input)                                                                                  \
    X(avformat, avformat_find_stream_info)                                                                             \
    X(avformat, avformat_free_context)                                                                                 \
    X(avformat, avformat_new_stream)                                                                                   \
    X(avformat, avformat_open_input)                                                                                   \
    X(avformat, avformat_write_header)                                                                                 \
    X(avformat, avio_alloc_context)                                                                                    \
    X(avformat, avio_context_free)                                                                                     \
    X(avformat, avio_flush)                                                                                            \
    X(avformat, avio_seek)

struct Api {
#define ONDARI_FFMPEG_POINTER(library, name) decltype(&::name) name = nullptr;
    ONDARI_FFMPEG_FUNCTIONS(ONDARI_FFMPEG_POINTER)
#undef ONDARI_FFMPEG_POINTER
};

// Opens FFmpeg once; the first caller loads it (a few tens of ms), the others wait
// for it. Null when it cannot be opened (the developer log says why). Any thread.
const Api* load();

// Whether FFmpeg is open already; never waits. Any thread.
bool loaded();

// The table of a loaded FFmpeg: only after load() gave it or loaded() said so.
const Api& api();

} // namespace ffmpeg
