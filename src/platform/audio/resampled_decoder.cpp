#include "platform/audio/resampled_decoder.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/audio/audio_graph.h"
#include "platform/audio/ffmpeg_api.h"

namespace platform::audio {

namespace {

// Frames asked of the inner decoder at a time.
constexpr int kChunkFrames = 4096;

class ResampledDecoder final : public Decoder {
  public:
    ResampledDecoder(std::unique_ptr<Decoder> inner, int inRate, int outRate)
        : api_(resampler()), inner_(std::move(inner)), inRate_(inRate), outRate_(outRate) {
        restart();
        in_.resize(std::size_t(kChunkFrames) * 2);
        // Room for what one chunk gives with what the filter held back from the one before
        // (twice over: a call that gave more would leave the rest in the resampler till the
        // next).
        const int cap = api_.swr_get_out_samples(swr_, kChunkFrames);
        out_.resize(std::size_t(std::max(cap, kChunkFrames)) * 2 * 2);
    }

    ~ResampledDecoder() override { api_.swr_free(&swr_); }

    std::size_t read(float* out, std::size_t frames) override {
        return readDecodedFrames(
            out, frames, [this] { return pendingFrames_ - pendingPos_; },
            [this](float* o, std::size_t n) {
                std::copy_n(out_.data() + pendingPos_ * 2, n * 2, o);
                pendingPos_ += n;
            },
            [this] { return resampleMore(); });
    }

    // As FFmpeg's decoder: the inner decoder lands on the input sample nearest the time (as
    // FFmpeg trims to), and a fresh resampler takes it from there.
    void seek(double seconds) override {
        inner_->seek(seconds);
        restart();
    }

  private:
    // A new resampler, as FFmpeg's decoder makes one for a stereo float frame at `inRate_`
    // (mono is already at -3 dB on both sides, as that resampler's matrix has it, before it
    // resamples).
    void restart() {
        api_.swr_free(&swr_);
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        if (api_.swr_alloc_set_opts2(&swr_, &stereo, AV_SAMPLE_FMT_FLT, outRate_, &stereo,
                                     AV_SAMPLE_FMT_FLT, inRate_, 0, nullptr) < 0 ||
            api_.swr_init(swr_) < 0) {
            api_.swr_free(&swr_);
            throw AudioError("Cannot set up the resampler");
        }
        pendingPos_ = pendingFrames_ = 0;
        flushed_ = false;
    }

    // Resamples until output is pending; false at the end (the filter's tail given out).
    bool resampleMore() {
        const int room = static_cast<int>(out_.size() / 2);
        auto* o = reinterpret_cast<std::uint8_t*>(out_.data());
        while (!flushed_) {
            const std::size_t n = inner_->read(in_.data(), kChunkFrames);
            const auto* i = reinterpret_cast<const std::uint8_t*>(in_.data());
            // No input: what the filter still holds, until it holds nothing.
            const int got = n > 0 ? api_.swr_convert(swr_, &o, room, &i, static_cast<int>(n))
                                  : api_.swr_convert(swr_, &o, room, nullptr, 0);
            if (got > 0) {
                pendingPos_ = 0;
                pendingFrames_ = static_cast<std::size_t>(got);
                return true;
            }
            if (n == 0) flushed_ = true;
        }
        return false;
    }

    const ResamplerApi& api_;
    std::unique_ptr<Decoder> inner_;
    int inRate_, outRate_;
    SwrContext* swr_ = nullptr;
    std::vector<float> in_, out_;
    std::size_t pendingPos_ = 0, pendingFrames_ = 0;
    bool flushed_ = false;
};

}  // namespace

std::unique_ptr<Decoder> atOutputRate(std::unique_ptr<Decoder> decoder, int fileRate, int outRate) {
    if (fileRate == outRate) return decoder;
    return std::make_unique<ResampledDecoder>(std::move(decoder), fileRate, outRate);
}

}  // namespace platform::audio
