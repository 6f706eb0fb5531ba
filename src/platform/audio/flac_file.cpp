/*
 * Encodes 16-bit samples to FLAC with FFmpeg libraries that are loaded on first use. `FlacFile`
 * forwards to an `Encoder`, which it holds only between a successful `open` and `close`. There
 * `append` gathers samples in one reused frame, `send` passes each full block to the codec, and
 * `drain` moves finished packets to the muxer, which writes the file. `finish` sends the short
 * last block, flushes the codec and writes the trailer. FFmpeg's error codes become AudioError
 * along the way.
 */
#include "platform/audio/flac_file.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
}

#include "platform/audio/audio_graph.h"

namespace platform::audio {

namespace {

// The encoding side of FFmpeg, loaded at run time like the decoding side (ffmpeg_api.cpp) and
// kept apart from it: only the offline render writes FLAC, so the player never resolves these.
#define BLENDWAVE_FFMPEG_ENCODE_FUNCTIONS(X)    \
    X(avutil, av_strerror)                      \
    X(avutil, av_frame_alloc)                   \
    X(avutil, av_frame_free)                    \
    X(avutil, av_frame_get_buffer)              \
    X(avutil, av_frame_make_writable)           \
    X(avutil, av_channel_layout_default)        \
    X(avutil, av_channel_layout_copy)           \
    X(avcodec, avcodec_find_encoder)            \
    X(avcodec, avcodec_alloc_context3)          \
    X(avcodec, avcodec_open2)                   \
    X(avcodec, avcodec_free_context)            \
    X(avcodec, avcodec_send_frame)              \
    X(avcodec, avcodec_receive_packet)          \
    X(avcodec, avcodec_parameters_from_context) \
    X(avcodec, av_packet_alloc)                 \
    X(avcodec, av_packet_free)                  \
    X(avcodec, av_packet_rescale_ts)            \
    X(avformat, avformat_alloc_output_context2) \
    X(avformat, avformat_new_stream)            \
    X(avformat, avformat_write_header)          \
    X(avformat, av_interleaved_write_frame)     \
    X(avformat, av_write_trailer)               \
    X(avformat, avformat_free_context)          \
    X(avformat, avio_open)                      \
    X(avformat, avio_closep)

struct EncodeApi {
// The pointer types come from FFmpeg's headers, so a call through the table is type-checked like a
// direct one.
#define BLENDWAVE_FFMPEG_POINTER(lib, name) decltype(&::name) name = nullptr;
    BLENDWAVE_FFMPEG_ENCODE_FUNCTIONS(BLENDWAVE_FFMPEG_POINTER)
#undef BLENDWAVE_FFMPEG_POINTER
};

struct EncodeLoader {
    std::once_flag once;
    EncodeApi api;
    std::string error;

    void load() {
        // The major versions are those of the headers compiled against: the code below touches
        // fields of FFmpeg's structs directly, and their layout may change between major versions.
        const std::string avutil = "libavutil.so." + std::to_string(LIBAVUTIL_VERSION_MAJOR);
        const std::string avcodec = "libavcodec.so." + std::to_string(LIBAVCODEC_VERSION_MAJOR);
        const std::string avformat = "libavformat.so." + std::to_string(LIBAVFORMAT_VERSION_MAJOR);
        void* handles[3] = {};
        // libavutil comes first because the other two depend on it. The order must match the
        // handles picked by index after the loop.
        const std::string* names[3] = {&avutil, &avcodec, &avformat};
        for (int i = 0; i < 3; ++i) {
            // Kept loaded for the life of the process.
            handles[i] = dlopen(names[i]->c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!handles[i]) {
                const char* why = dlerror();
                error = "cannot load " + *names[i] + (why ? std::string(": ") + why : "");
                return;
            }
        }
        void* const avutil_ = handles[0];
        void* const avcodec_ = handles[1];
        void* const avformat_ = handles[2];
// `lib##_` forms the name of the local handle, so an entry marked avcodec is looked up in
// `avcodec_`. The first missing function ends the loading with its name in `error`.
#define BLENDWAVE_FFMPEG_RESOLVE(lib, name)                                \
    api.name = reinterpret_cast<decltype(api.name)>(dlsym(lib##_, #name)); \
    if (!api.name) {                                                       \
        error = "FFmpeg has no " #name;                                    \
        return;                                                            \
    }
        BLENDWAVE_FFMPEG_ENCODE_FUNCTIONS(BLENDWAVE_FFMPEG_RESOLVE)
#undef BLENDWAVE_FFMPEG_RESOLVE
    }
};

// Loading runs once, even when several threads arrive together. The error text is kept, so after a
// failed load each later call throws the same message without trying again.
const EncodeApi& encodeApi() {
    static EncodeLoader l;
    std::call_once(l.once, [] { l.load(); });
    if (!l.error.empty()) throw AudioError(l.error);
    return l.api;
}

}  // namespace

struct FlacFile::Encoder {
    // Fetched on construction, so a missing library throws before the output file is created.
    const EncodeApi& f = encodeApi();
    std::string path;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    int channels = 2;
    int frameSize = 4608;  // the encoder's block, known once it is open
    int buffered = 0;      // frames waiting in `frame`
    std::int64_t pts = 0;  // frames sent to the encoder
    bool headerWritten = false;

    // Also runs after `open` or `finish` has thrown part way, hence the test of each pointer. The
    // output is closed explicitly because freeing the format context does not do it.
    ~Encoder() {
        if (frame) f.av_frame_free(&frame);
        if (packet) f.av_packet_free(&packet);
        if (codec) f.avcodec_free_context(&codec);
        if (format) {
            if (format->pb) f.avio_closep(&format->pb);
            f.avformat_free_context(format);
        }
    }

    [[noreturn]] void fail(const char* what, int code) const {
        char buf[AV_ERROR_MAX_STRING_SIZE] = {};
        f.av_strerror(code, buf, sizeof buf);
        throw AudioError(path + ": " + what + ": " + buf);
    }
    void check(int code, const char* what) const {
        if (code < 0) fail(what, code);
    }

    void open(int rate) {
        const AVCodec* flac = f.avcodec_find_encoder(AV_CODEC_ID_FLAC);
        if (!flac) throw AudioError("FFmpeg has no FLAC encoder");
        check(f.avformat_alloc_output_context2(&format, nullptr, "flac", path.c_str()),
              "cannot create");
        codec = f.avcodec_alloc_context3(flac);
        if (!codec) throw AudioError(path + ": out of memory");
        codec->sample_rate = rate;
        codec->sample_fmt = AV_SAMPLE_FMT_S16;
        // One tick is one frame, so `pts` can simply count frames: at 44100 Hz, a pts of 44100 is
        // one second.
        codec->time_base = AVRational{1, rate};
        f.av_channel_layout_default(&codec->ch_layout, channels);
        check(f.avcodec_open2(codec, flac, nullptr), "cannot start the encoder");
        // A frame size of 0 means the encoder takes blocks of any length, and the default stays.
        if (codec->frame_size > 0) frameSize = codec->frame_size;
        stream = f.avformat_new_stream(format, nullptr);
        if (!stream) throw AudioError(path + ": out of memory");
        stream->time_base = codec->time_base;
        // Copied once the codec is open, when its parameters are final, and before the header,
        // which is built from them.
        check(f.avcodec_parameters_from_context(stream->codecpar, codec), "cannot create");
        check(f.avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE), "cannot create");
        check(f.avformat_write_header(format, nullptr), "cannot write");
        headerWritten = true;
        frame = f.av_frame_alloc();
        packet = f.av_packet_alloc();
        if (!frame || !packet) throw AudioError(path + ": out of memory");
        newFrame();
    }

    void newFrame() {
        // The sample count, format and channel layout must be set before the buffer is requested,
        // as its size is worked out from them.
        frame->nb_samples = frameSize;
        frame->format = AV_SAMPLE_FMT_S16;
        frame->sample_rate = codec->sample_rate;
        check(f.av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout), "encoder");
        check(f.av_frame_get_buffer(frame, 0), "encoder");
    }

    void drain() {
        for (;;) {
            const int r = f.avcodec_receive_packet(codec, packet);
            // Neither is a failure: EAGAIN means the encoder wants more input, and EOF that the
            // flush in `finish` is complete.
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
            check(r, "encoder");
            // The muxer may replace the stream's time base when it writes the header, so packet
            // times are converted from the codec's.
            f.av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            check(f.av_interleaved_write_frame(format, packet), "cannot write");
            // Output is buffered, so a disk error can show up in the I/O context rather than in
            // the result of the write call.
            if (format->pb && format->pb->error < 0) fail("cannot write", format->pb->error);
        }
    }

    void send() {
        frame->nb_samples = buffered;
        frame->pts = pts;
        pts += buffered;
        check(f.avcodec_send_frame(codec, frame), "encoder");
        buffered = 0;
        drain();
    }

    void append(const std::int16_t* samples, std::size_t frames) {
        while (frames > 0) {
            if (buffered == 0) {
                // The encoder may still hold the block it was last sent. This swaps in a new
                // buffer if so, before fresh samples overwrite it; within a block there is nothing
                // to protect.
                check(f.av_frame_make_writable(frame), "encoder");
                frame->nb_samples = frameSize;
            }
            // With blocks of 4608, a first call with 10000 frames sends two blocks, at pts 0 and
            // 4608, and leaves 784 waiting. If nothing more comes, `finish` sends those at pts
            // 9216.
            const std::size_t take =
                std::min<std::size_t>(frames, static_cast<std::size_t>(frameSize - buffered));
            // Samples are interleaved, two bytes each: with 784 stereo frames waiting, the next
            // one goes to byte 3136.
            std::memcpy(frame->data[0] + static_cast<std::size_t>(buffered) * 2 * channels, samples,
                        take * 2 * static_cast<std::size_t>(channels));
            buffered += static_cast<int>(take);
            samples += take * static_cast<std::size_t>(channels);
            frames -= take;
            if (buffered == frameSize) send();
        }
    }

    void finish() {
        if (buffered > 0) send();
        // A null frame starts the flush, after which the codec accepts no more samples; `drain`
        // then collects the packets it was still holding.
        check(f.avcodec_send_frame(codec, nullptr), "encoder");
        drain();
        check(f.av_write_trailer(format), "cannot write");
        if (format->pb->error < 0) fail("cannot write", format->pb->error);
        // Closing writes out the last buffered bytes and can fail too, so its result is checked.
        check(f.avio_closep(&format->pb), "cannot write");
    }
};

FlacFile::FlacFile() = default;
FlacFile::~FlacFile() = default;

void FlacFile::open(const std::string& path, int sampleRate, int channels) {
    auto e = std::make_unique<Encoder>();
    e->path = path;
    e->channels = channels;
    e->open(sampleRate);
    // Stored only once fully open: a failed open destroys the new encoder and leaves `e_` as it
    // was.
    e_ = std::move(e);
}

void FlacFile::append(const std::int16_t* samples, std::size_t frames) {
    if (!e_) throw AudioError("FLAC file not open");
    e_->append(samples, frames);
}

void FlacFile::close() {
    if (!e_) return;
    // Moved out first, so the encoder is destroyed even when `finish` throws, and a second `close`
    // does nothing.
    auto e = std::move(e_);
    e->finish();
}

}  // namespace platform::audio
