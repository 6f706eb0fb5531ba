#pragma once
// FFmpeg, loaded at run time. Debian's libavformat alone brings in over a hundred shared
// libraries; linked directly they cost every start of the program tens of milliseconds before
// main(). Loaded on a thread at start-up instead, they arrive while the window is being built,
// and the first file opened waits only for what is left of that load.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace platform::audio {

// Every FFmpeg function the engine calls, with the library that exports it.
#define BLENDWAVE_FFMPEG_FUNCTIONS(X)         \
    X(avutil, av_log_set_level)               \
    X(avutil, av_malloc)                      \
    X(avutil, av_free)                        \
    X(avutil, av_dict_get)                    \
    X(avutil, av_strerror)                    \
    X(avutil, av_frame_alloc)                 \
    X(avutil, av_frame_free)                  \
    X(avutil, av_frame_unref)                 \
    X(avutil, av_get_bytes_per_sample)        \
    X(avutil, av_sample_fmt_is_planar)        \
    X(avutil, av_rescale_q)                   \
    X(avutil, av_channel_layout_copy)         \
    X(avutil, av_channel_layout_default)      \
    X(avutil, av_channel_layout_uninit)       \
    X(avcodec, av_packet_alloc)               \
    X(avcodec, av_packet_free)                \
    X(avcodec, av_packet_unref)               \
    X(avcodec, avcodec_alloc_context3)        \
    X(avcodec, avcodec_find_decoder)          \
    X(avcodec, avcodec_flush_buffers)         \
    X(avcodec, avcodec_free_context)          \
    X(avcodec, avcodec_open2)                 \
    X(avcodec, avcodec_parameters_to_context) \
    X(avcodec, avcodec_receive_frame)         \
    X(avcodec, avcodec_send_packet)           \
    X(avformat, av_find_best_stream)          \
    X(avformat, avformat_alloc_context)       \
    X(avformat, avio_alloc_context)           \
    X(avformat, avio_context_free)            \
    X(avformat, av_read_frame)                \
    X(avformat, av_seek_frame)                \
    X(avformat, avformat_close_input)         \
    X(avformat, avformat_find_stream_info)    \
    X(avformat, avformat_open_input)          \
    X(swresample, swr_alloc_set_opts2)        \
    X(swresample, swr_convert)                \
    X(swresample, swr_free)                   \
    X(swresample, swr_get_out_samples)        \
    X(swresample, swr_init)

struct FfmpegApi {
#define BLENDWAVE_FFMPEG_POINTER(lib, name) decltype(&::name) name = nullptr;
    BLENDWAVE_FFMPEG_FUNCTIONS(BLENDWAVE_FFMPEG_POINTER)
#undef BLENDWAVE_FFMPEG_POINTER
};

// The loaded functions. The first call loads the libraries (or waits for the load under way);
// throws AudioError when they cannot be loaded.
const FfmpegApi& ffmpeg();

// The resampler alone: libswresample and libavutil with the few libraries they need, not the
// hundred-odd codec libraries behind libavformat and libavcodec. The built-in decoders play a
// file at another rate than the output's through it.
#define BLENDWAVE_RESAMPLER_FUNCTIONS(X) \
    X(swr_alloc_set_opts2)               \
    X(swr_convert)                       \
    X(swr_free)                          \
    X(swr_get_out_samples)               \
    X(swr_init)

struct ResamplerApi {
#define BLENDWAVE_RESAMPLER_POINTER(name) decltype(&::name) name = nullptr;
    BLENDWAVE_RESAMPLER_FUNCTIONS(BLENDWAVE_RESAMPLER_POINTER)
#undef BLENDWAVE_RESAMPLER_POINTER
};

// As ffmpeg(), for the resampler's libraries only.
const ResamplerApi& resampler();

}  // namespace platform::audio
