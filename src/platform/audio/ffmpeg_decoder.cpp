// Decoding with libavformat/libavcodec, as stereo float at the engine's rate: resampled where
// the file's rate or layout differs, converted straight where it does not.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/audio/audio_graph.h"
#include "platform/audio/container_length.h"
#include "platform/audio/decoder.h"
#include "platform/audio/ffmpeg_input.h"
#include "platform/audio/ffmpeg_util.h"

namespace platform::audio {

// If the FFmpeg libraries cannot be loaded, the AudioError passes out of call_once and leaves the
// flag unset, so a later call throws again instead of returning as if the set-up were done.
void initFfmpeg() {
    static std::once_flag once;
    std::call_once(once, [] { ffmpeg().av_log_set_level(AV_LOG_FATAL); });
}

namespace {

// Packets in a row that give no sound before the file counts as ended (garbage that never
// resyncs must not keep a decode thread busy forever).
constexpr int kMaxFruitlessPackets = 5000;
// Bytes the demuxer may read without giving a packet of sound before the file counts as
// ended: far more than any real frame, tag or gap, and small enough that a long run of zeros
// after the last frame (or a demuxer that buffers what it cannot parse) costs little time and
// memory.
constexpr std::uint64_t kMaxBytesWithoutSound = 4u << 20;

class FfmpegDecoder : public Decoder {
  public:
    FfmpegDecoder(const std::string& path, int outRate, const std::atomic<bool>* cancel,
                  bool resampleAlways)
        : outRate_(outRate),
          resampleAlways_(resampleAlways),
          file_(std::make_shared<const RegularFile>(path)),
          input_(path, file_, cancel),
          fmt_(input_.format()) {
        int rc = ffmpeg().avformat_find_stream_info(fmt_, nullptr);
        if (rc < 0) throw AudioError("Cannot read " + path + ": " + ffmpegError(rc));
        input_.limitReadsWithoutSound(kMaxBytesWithoutSound);
        const AVCodec* codec = nullptr;
        stream_ = ffmpeg().av_find_best_stream(fmt_, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        if (stream_ < 0 || !codec) throw AudioError("No playable sound in " + path);
        for (unsigned i = 0; i < fmt_->nb_streams; ++i)
            if (static_cast<int>(i) != stream_) fmt_->streams[i]->discard = AVDISCARD_ALL;
        codec_ = ffmpeg().avcodec_alloc_context3(codec);
        if (!codec_) throw AudioError("Out of memory");
        ffmpeg().avcodec_parameters_to_context(codec_, fmt_->streams[stream_]->codecpar);
        codec_->thread_count = 1;
        rc = ffmpeg().avcodec_open2(codec_, codec, nullptr);
        if (rc < 0) throw AudioError("Cannot decode " + path + ": " + ffmpegError(rc));
        packet_ = ffmpeg().av_packet_alloc();
        frame_ = ffmpeg().av_frame_alloc();
        if (!packet_ || !frame_) throw AudioError("Out of memory");
        findExactEnd();
    }

    ~FfmpegDecoder() override {
        // The FFmpeg free functions accept a null object, so a decoder that never needed a
        // resampler ends the same way. fmt_ is not closed here: it belongs to input_, which is
        // destroyed after this body.
        ffmpeg().swr_free(&swr_);
        ffmpeg().av_frame_free(&frame_);
        ffmpeg().av_packet_free(&packet_);
        ffmpeg().avcodec_free_context(&codec_);
    }

    std::size_t read(float* out, std::size_t frames) override {
        // Counts are in stereo frames, two floats each. With pendingPos_ 100 and pendingFrames_
        // 1152, 1052 frames are left and the copy starts at float 200. The copy itself does not
        // check n against what is left.
        return readDecodedFrames(
            out, frames, [this] { return pendingFrames_ - pendingPos_; },
            [this](float* o, std::size_t n) {
                std::memcpy(o, pending_.data() + pendingPos_ * 2, n * 2 * sizeof(float));
                pendingPos_ += n;
            },
            [this] { return decodeMore(); });
    }

    void seek(double seconds) override {
        AVStream* st = fmt_->streams[stream_];
        const std::int64_t start = st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;
        // Seconds go through microseconds to the stream's own units, counted from its start time.
        // With a time base of 1/44100, 1.5 s becomes 1500000 and then 66150. Negative targets
        // count as 0.
        const std::int64_t ts =
            start + ffmpeg().av_rescale_q(static_cast<std::int64_t>(std::max(0.0, seconds) * 1e6),
                                          AVRational{1, 1000000}, st->time_base);
        // Landing at or before the target is preferred, because convert() can drop surplus sound
        // but cannot bring back what was skipped.
        if (ffmpeg().av_seek_frame(fmt_, stream_, ts, AVSEEK_FLAG_BACKWARD) < 0 &&
            ffmpeg().av_seek_frame(fmt_, stream_, ts, AVSEEK_FLAG_ANY) < 0) {
            // Unseekable: start over and decode up to the target.
            ffmpeg().av_seek_frame(fmt_, stream_, start, AVSEEK_FLAG_BACKWARD);
        }
        // Drops frames of the old position and also ends the draining state: after the null packet
        // of an earlier end of file, the codec takes no packets until it is flushed.
        ffmpeg().avcodec_flush_buffers(codec_);
        input_.soundFound();
        // The resampler holds samples from before the jump, which would otherwise sound at the new
        // position. The next frame that needs one builds it again.
        ffmpeg().swr_free(&swr_);
        pendingPos_ = pendingFrames_ = 0;
        ended_ = draining_ = false;
        // Counted in samples at the file's rate, not the output's, and rounded to the nearest:
        // 0.3333 s at 44100 Hz is 14698.53, so 14699.
        trimTo_ = static_cast<std::int64_t>(std::max(0.0, seconds) * inRate() + 0.5);
        // Where the demuxer landed is not known yet; convert() learns it from the first frame's
        // time stamp.
        nextInSample_ = -1;
    }

  private:
    int inRate() const { return std::max(1, codec_->sample_rate); }

    // FFmpeg drops the encoder's priming at an MP4's start; its padding at the end is cut
    // here, where the file's own tables put it (FFmpeg rounds it to the edit list's timescale).
    void findExactEnd() {
        const std::string name = fmt_->iformat->name;
        if (name.find("mp4") == std::string::npos && name.find("mov") == std::string::npos) return;
        if (const auto sound = readMp4Sound(file_->fd(), file_->size()))
            exactEnd_ = ffmpeg().av_rescale_q(static_cast<std::int64_t>(sound->samples),
                                              AVRational{1, static_cast<int>(sound->rate)},
                                              AVRational{1, inRate()});
    }

    // How many of the frame's samples, from sample `first` of the song, lie before its end.
    int samplesBeforeEnd(std::int64_t first) const {
        if (exactEnd_ < 0 || first < 0) return frame_->nb_samples;
        return static_cast<int>(std::clamp<std::int64_t>(exactEnd_ - first, 0, frame_->nb_samples));
    }

    // Decodes until one frame's worth of converted output is pending; false at the end.
    bool decodeMore() {
        // Starts at zero in each call, so damage spread thinly over a long file never adds up to
        // the limit.
        int fruitless = 0;
        while (!ended_) {
            // The codec is asked for frames before it is given a packet, since one packet can
            // yield several frames. Only EAGAIN leads on to reading the next packet.
            int rc = ffmpeg().avcodec_receive_frame(codec_, frame_);
            if (rc == 0) {
                // False means the frame gave no output, because it lies before the seek target or
                // the resampler kept it all, and the loop goes on. The frame is released only
                // afterwards, as convert() reads its samples in place.
                const bool got = convert();
                ffmpeg().av_frame_unref(frame_);
                if (got) return true;
                continue;
            }
            if (rc == AVERROR_EOF) {
                ended_ = true;
                break;
            }
            if (rc != AVERROR(EAGAIN)) {
                // A damaged frame: skip it.
                if (++fruitless > kMaxFruitlessPackets) ended_ = true;
                continue;
            }
            // No packet can follow the null one, so a codec that still asks for input has nothing
            // more to give.
            if (draining_) {
                ended_ = true;
                break;
            }
            rc = ffmpeg().av_read_frame(fmt_, packet_);
            // Any failed read, not just the end of the file, counts as the last packet. The null
            // packet makes the codec hand out the frames it still holds before it reports
            // AVERROR_EOF.
            if (rc < 0) {
                draining_ = true;
                ffmpeg().avcodec_send_packet(codec_, nullptr);
                continue;
            }
            if (packet_->stream_index == stream_) {
                input_.soundFound();
                ffmpeg().avcodec_send_packet(codec_, packet_);  // a damaged packet is skipped
                // The byte limit does not catch a file that keeps giving packets which decode to
                // nothing; this count does.
                if (++fruitless > kMaxFruitlessPackets) ended_ = true;
            }
            ffmpeg().av_packet_unref(packet_);
        }
        // Once ended_ is set, later calls skip the loop and come straight here, until the
        // resampler is empty and the result is false.
        return flushResampler();
    }

    bool ensureResampler() {
        if (swr_) return true;
        AVChannelLayout inLayout;
        // A file may give only a channel count. The default layout for that count stands in, such
        // as stereo for two, because the resampler needs to know which speaker each channel is.
        if (frame_->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC ||
            frame_->ch_layout.nb_channels == 0)
            ffmpeg().av_channel_layout_default(&inLayout,
                                               std::max(1, frame_->ch_layout.nb_channels));
        else if (ffmpeg().av_channel_layout_copy(&inLayout, &frame_->ch_layout) < 0)
            return false;
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        int rc = ffmpeg().swr_alloc_set_opts2(
            &swr_, &stereo, AV_SAMPLE_FMT_FLT, outRate_, &inLayout,
            static_cast<AVSampleFormat>(frame_->format), frame_->sample_rate, 0, nullptr);
        ffmpeg().av_channel_layout_uninit(&inLayout);
        // On failure swr_ is null again, so the frame is dropped and the next one tries afresh.
        if (rc < 0 || ffmpeg().swr_init(swr_) < 0) {
            ffmpeg().swr_free(&swr_);
            return false;
        }
        swrInRate_ = frame_->sample_rate;
        swrFormat_ = frame_->format;
        swrChannels_ = frame_->ch_layout.nb_channels;
        return true;
    }

    // Resamples the decoded frame into `pending_`, dropping what lies before a seek target.
    bool convert() {
        if (frame_->nb_samples <= 0 || frame_->sample_rate <= 0) return false;
        if (swr_ && (frame_->sample_rate != swrInRate_ || frame_->format != swrFormat_ ||
                     frame_->ch_layout.nb_channels != swrChannels_))
            ffmpeg().swr_free(&swr_);  // the stream changed format mid-way
        const bool direct = straight();
        if (!direct && !ensureResampler()) return false;

        int skip = 0;
        std::int64_t first = nextInSample_;
        if (frame_->pts != AV_NOPTS_VALUE) {
            AVStream* st = fmt_->streams[stream_];
            const std::int64_t start = st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;
            first = ffmpeg().av_rescale_q(frame_->pts - start, st->time_base,
                                          AVRational{1, frame_->sample_rate});
        }
        const int samples = samplesBeforeEnd(first);
        if (trimTo_ >= 0) {
            if (first < 0 && nextInSample_ < 0) first = trimTo_;  // no timing: take as is
            nextInSample_ = first + frame_->nb_samples;
            if (first + samples <= trimTo_) return false;
            skip = static_cast<int>(std::max<std::int64_t>(0, trimTo_ - first));
            trimTo_ = -1;
        }

        const int in = samples - skip;
        if (in <= 0) return false;
        if (direct) return copyStraight(skip, in);
        const int bytesPerSample =
            ffmpeg().av_get_bytes_per_sample(static_cast<AVSampleFormat>(frame_->format));
        const int channels = frame_->ch_layout.nb_channels;
        const bool planar =
            ffmpeg().av_sample_fmt_is_planar(static_cast<AVSampleFormat>(frame_->format));
        std::vector<const std::uint8_t*>& planes = planes_;
        planes.assign(planar ? channels : 1, nullptr);
        for (std::size_t c = 0; c < planes.size(); ++c)
            planes[c] = frame_->extended_data[c] +
                        static_cast<std::size_t>(skip) * bytesPerSample * (planar ? 1 : channels);

        const int cap = ffmpeg().swr_get_out_samples(swr_, in);
        if (cap <= 0) return false;
        if (pending_.size() < static_cast<std::size_t>(cap) * 2) pending_.resize(cap * 2);
        std::uint8_t* outPlane = reinterpret_cast<std::uint8_t*>(pending_.data());
        const int got = ffmpeg().swr_convert(swr_, &outPlane, cap, planes.data(), in);
        if (got <= 0) return false;
        pendingPos_ = 0;
        pendingFrames_ = got;
        return true;
    }

    // True when the frame needs no resampler: at the output's rate, mono or stereo, in a sample
    // format converted here exactly as the resampler would (it only converts these, adding no
    // delay at an unchanged rate).
    bool straight() const {
        // Once a resampler is in use, frames keep going through it, so that the samples it holds
        // come out in order.
        if (resampleAlways_ || swr_ || frame_->sample_rate != outRate_) return false;
        const AVChannelLayout& l = frame_->ch_layout;
        const bool unspecified = l.order == AV_CHANNEL_ORDER_UNSPEC;
        const bool native = l.order == AV_CHANNEL_ORDER_NATIVE;
        // One channel must be plain mono and two must be plain left and right, or have no stated
        // layout. Any other arrangement needs the resampler's mixing.
        if (l.nb_channels == 1 ? !(unspecified || (native && l.u.mask == AV_CH_LAYOUT_MONO))
                               : l.nb_channels != 2 ||
                                     !(unspecified || (native && l.u.mask == AV_CH_LAYOUT_STEREO)))
            return false;
        switch (frame_->format) {
            case AV_SAMPLE_FMT_FLT:
            case AV_SAMPLE_FMT_FLTP:
            case AV_SAMPLE_FMT_S16:
            case AV_SAMPLE_FMT_S16P:
            case AV_SAMPLE_FMT_S32:
            case AV_SAMPLE_FMT_S32P:
                return true;
            default:
                return false;
        }
    }

    template <typename T>
    static float sampleOf(const std::uint8_t* plane, std::size_t index) {
        T v;
        // Copied bytewise, so the plane need not be aligned for T.
        std::memcpy(&v, plane + index * sizeof(T), sizeof(T));
        // Full scale maps to -1 up to just under 1: -32768 gives -1.0 and 16384 gives 0.5.
        if constexpr (std::is_same_v<T, std::int16_t>) return float(v) * (1.0f / (1 << 15));
        if constexpr (std::is_same_v<T, std::int32_t>) return float(v) * (1.0f / (1U << 31));
        return v;
    }

    template <typename T>
    void copyFrames(int skip, int in, bool planar, int channels) {
        const std::uint8_t* const* data = frame_->extended_data;
        float* o = pending_.data();
        // Mono goes to both sides at -3 dB, as the resampler's default matrix has it.
        constexpr float kMonoGain = static_cast<float>(M_SQRT1_2);
        for (int i = 0; i < in; ++i) {
            const std::size_t at = static_cast<std::size_t>(skip + i);
            // Tested before planar, since a single channel lies the same way in memory in both
            // forms.
            if (channels == 1) {
                o[2 * i] = o[2 * i + 1] = sampleOf<T>(data[0], at) * kMonoGain;
            } else if (planar) {
                o[2 * i] = sampleOf<T>(data[0], at);
                o[2 * i + 1] = sampleOf<T>(data[1], at);
            } else {
                // Left and right alternate in one plane: sample 614 is at 1228 and 1229, where the
                // planar form has 614 in each plane.
                o[2 * i] = sampleOf<T>(data[0], 2 * at);
                o[2 * i + 1] = sampleOf<T>(data[0], 2 * at + 1);
            }
        }
    }

    // The frame from sample `skip` on, converted into `pending_` without a resampler.
    bool copyStraight(int skip, int in) {
        if (in <= 0) return false;
        if (pending_.size() < static_cast<std::size_t>(in) * 2) pending_.resize(in * 2);
        const int channels = frame_->ch_layout.nb_channels;
        switch (frame_->format) {
            case AV_SAMPLE_FMT_FLT:
            case AV_SAMPLE_FMT_FLTP:
                copyFrames<float>(skip, in, frame_->format == AV_SAMPLE_FMT_FLTP, channels);
                break;
            case AV_SAMPLE_FMT_S16:
            case AV_SAMPLE_FMT_S16P:
                copyFrames<std::int16_t>(skip, in, frame_->format == AV_SAMPLE_FMT_S16P, channels);
                break;
            // Only the two 32-bit integer formats get here, because straight() turns away the
            // rest. A format added there needs its own case here.
            default:
                copyFrames<std::int32_t>(skip, in, frame_->format == AV_SAMPLE_FMT_S32P, channels);
                break;
        }
        pendingPos_ = 0;
        pendingFrames_ = static_cast<std::size_t>(in);
        return true;
    }

    // What the resampler still holds once the file has ended.
    bool flushResampler() {
        if (!swr_) return false;
        const int cap = ffmpeg().swr_get_out_samples(swr_, 0);
        if (cap <= 0) return false;
        if (pending_.size() < static_cast<std::size_t>(cap) * 2) pending_.resize(cap * 2);
        std::uint8_t* outPlane = reinterpret_cast<std::uint8_t*>(pending_.data());
        // Null input tells the resampler to give up its tail, which would otherwise be missing
        // from the end of the sound.
        const int got = ffmpeg().swr_convert(swr_, &outPlane, cap, nullptr, 0);
        if (got <= 0) return false;
        pendingPos_ = 0;
        pendingFrames_ = got;
        return true;
    }

    int outRate_;
    bool resampleAlways_;
    std::shared_ptr<const RegularFile> file_;
    FfmpegInput input_;
    AVFormatContext* fmt_;  // owned by input_
    AVCodecContext* codec_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    SwrContext* swr_ = nullptr;
    int swrInRate_ = 0, swrFormat_ = -1, swrChannels_ = 0;
    int stream_ = -1;
    bool ended_ = false, draining_ = false;
    std::int64_t exactEnd_ = -1;      // where the sound ends, in input samples; -1: the file's end
    std::int64_t trimTo_ = -1;        // input sample a seek asked for, until reached
    std::int64_t nextInSample_ = -1;  // where the next frame starts when it has no time stamp
    std::vector<float> pending_;
    std::vector<const std::uint8_t*> planes_;
    std::size_t pendingPos_ = 0, pendingFrames_ = 0;
};

}  // namespace

std::unique_ptr<Decoder> openFfmpegDecoder(const std::string& path, int outRate,
                                           const std::atomic<bool>* cancel) {
    return std::make_unique<FfmpegDecoder>(path, outRate, cancel, false);
}

// Takes the resampler even for frames that straight() would accept, and has no cancel flag.
std::unique_ptr<Decoder> openFfmpegDecoderResampling(const std::string& path, int outRate) {
    return std::make_unique<FfmpegDecoder>(path, outRate, nullptr, true);
}

}  // namespace platform::audio
