#include "platform/audio/tempo_stretch.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>

namespace platform::audio {

namespace {

// Frames fed to the stretcher at a time; its ratio is set for each block, at the block's middle.
constexpr std::size_t kBlockFrames = 1024;
// The crossfade from the stretched sound to the plain decode, once both play at ratio 1.
constexpr std::int64_t kHandOverFrames = 1024;

// The real-time engine with the finer (R3) core and its short window: the better sound of the
// two cores at the cost of the faster one, and a shorter delay. One thread, so every render is
// the same.
constexpr RubberBand::RubberBandStretcher::Options kStretchOptions =
    RubberBand::RubberBandStretcher::OptionProcessRealTime |
    RubberBand::RubberBandStretcher::OptionEngineFiner |
    RubberBand::RubberBandStretcher::OptionWindowShort |
    RubberBand::RubberBandStretcher::OptionThreadingNever;

}  // namespace

bool tempoPlanStretches(const TempoPlan& plan, std::int64_t from, int rate) {
    return plan.ratio != 1.0 && std::isfinite(plan.ratio) && plan.ratio > 0 &&
           static_cast<double>(from) / rate < tempoPlanEnd(plan);
}

TempoStretch::TempoStretch(int rate)
    : rate_(rate),
      block_(kBlockFrames * 2),
      left_(kBlockFrames),
      right_(kBlockFrames),
      outLeft_(kBlockFrames),
      outRight_(kBlockFrames) {}

TempoStretch::~TempoStretch() = default;

void TempoStretch::start(Decoder* source, const TempoPlan& plan, std::int64_t from) {
    source_ = source;
    plan_ = plan;
    from_ = fed_ = from;
    emitted_ = 0;
    endOutput_ = -1;
    fedAll_ = false;
    plain_.clear();
    plainRead_ = 0;
    phase_ = Phase::Stretching;
    timeRatio_ = 1.0 / tempoRatioAt(plan_, static_cast<double>(from) / rate_);
    if (!stretcher_) {
        stretcher_ = std::make_unique<RubberBand::RubberBandStretcher>(
            static_cast<std::size_t>(rate_), 2, kStretchOptions, timeRatio_);
        stretcher_->setMaxProcessSize(kBlockFrames);
    } else {
        stretcher_->reset();
        stretcher_->setTimeRatio(timeRatio_);
    }
    // Silence ahead of the song, and as much of the output's start trimmed: the first frame out
    // is the song's frame `from`.
    std::fill(left_.begin(), left_.end(), 0.0f);
    std::fill(right_.begin(), right_.end(), 0.0f);
    const float* const in[2] = {left_.data(), right_.data()};
    for (std::size_t pad = stretcher_->getPreferredStartPad(); pad > 0;) {
        const std::size_t n = std::min(pad, kBlockFrames);
        stretcher_->process(in, n, false);
        pad -= n;
    }
    toDiscard_ = stretcher_->getStartDelay();
}

void TempoStretch::feedBlock() {
    std::size_t n = 0;
    while (n < kBlockFrames) {
        const std::size_t got = source_->read(block_.data() + n * 2, kBlockFrames - n);
        if (got == 0) break;
        n += got;
    }
    const float* const in[2] = {left_.data(), right_.data()};
    if (n == 0) {
        // The end: silence after it flushes the stretcher, and the output ends where the plan
        // ends the song.
        endOutput_ =
            std::llround(rate_ * tempoOutputSeconds(plan_, static_cast<double>(from_) / rate_,
                                                    static_cast<double>(fed_) / rate_));
        std::fill(left_.begin(), left_.end(), 0.0f);
        std::fill(right_.begin(), right_.end(), 0.0f);
        for (std::size_t pad = 2 * stretcher_->getPreferredStartPad() + kBlockFrames; pad > 0;) {
            const std::size_t m = std::min(pad, kBlockFrames);
            stretcher_->process(in, m, false);
            pad -= m;
        }
        stretcher_->process(in, 0, true);
        fedAll_ = true;
        return;
    }
    if (phase_ == Phase::HandingOver)
        plain_.insert(plain_.end(), block_.begin(), block_.begin() + n * 2);
    const double middle = (static_cast<double>(fed_) + 0.5 * static_cast<double>(n)) / rate_;
    const double timeRatio = 1.0 / tempoRatioAt(plan_, middle);
    if (timeRatio != timeRatio_) {
        stretcher_->setTimeRatio(timeRatio);
        timeRatio_ = timeRatio;
    }
    for (std::size_t i = 0; i < n; ++i) {
        left_[i] = block_[2 * i];
        right_[i] = block_[2 * i + 1];
    }
    stretcher_->process(in, n, false);
    fed_ += static_cast<std::int64_t>(n);
    if (phase_ == Phase::Stretching && static_cast<double>(fed_) / rate_ >= tempoPlanEnd(plan_)) {
        // From here on the song plays at its own tempo: the plain decode takes over where the
        // plan puts this frame.
        phase_ = Phase::HandingOver;
        handOverFile_ = fed_;
        handOverOutput_ =
            std::llround(rate_ * tempoOutputSeconds(plan_, static_cast<double>(from_) / rate_,
                                                    static_cast<double>(fed_) / rate_));
    }
}

std::size_t TempoStretch::readStretched(float* out, std::size_t frames) {
    for (;;) {
        int available = stretcher_->available();
        while (available == 0 && !fedAll_) {
            feedBlock();
            available = stretcher_->available();
        }
        if (available <= 0) return 0;
        const std::size_t want = toDiscard_ > 0 ? std::min<std::size_t>(toDiscard_, kBlockFrames)
                                                : std::min<std::size_t>(frames, kBlockFrames);
        float* const outs[2] = {outLeft_.data(), outRight_.data()};
        const std::size_t got =
            stretcher_->retrieve(outs, std::min(want, static_cast<std::size_t>(available)));
        if (toDiscard_ > 0) {
            toDiscard_ -= std::min(toDiscard_, got);
            continue;
        }
        for (std::size_t i = 0; i < got; ++i) {
            out[2 * i] = outLeft_[i];
            out[2 * i + 1] = outRight_[i];
        }
        return got;
    }
}

std::size_t TempoStretch::read(float* out, std::size_t frames) {
    std::size_t done = 0;
    while (done < frames) {
        if (phase_ == Phase::Plain) {
            const std::size_t buffered = plain_.size() / 2 - plainRead_;
            if (buffered > 0) {
                const std::size_t n = std::min(frames - done, buffered);
                std::copy_n(plain_.begin() + static_cast<std::ptrdiff_t>(plainRead_ * 2), n * 2,
                            out + done * 2);
                plainRead_ += n;
                done += n;
                continue;
            }
            const std::size_t n = source_->read(out + done * 2, frames - done);
            if (n == 0) break;
            done += n;
            continue;
        }
        float* o = out + done * 2;
        std::size_t got = readStretched(o, frames - done);
        if (endOutput_ >= 0)
            got = static_cast<std::size_t>(
                std::clamp<std::int64_t>(endOutput_ - emitted_, 0, static_cast<std::int64_t>(got)));
        if (got == 0) break;
        std::size_t used = got;
        if (phase_ == Phase::HandingOver) {
            for (std::size_t i = 0; i < got; ++i) {
                const std::int64_t k = emitted_ + static_cast<std::int64_t>(i) - handOverOutput_;
                if (k < 0) continue;
                if (k >= kHandOverFrames) {
                    // Over: the rest comes from the plain decode.
                    used = i;
                    phase_ = Phase::Plain;
                    plainRead_ =
                        std::min(plain_.size() / 2, static_cast<std::size_t>(kHandOverFrames));
                    break;
                }
                const float w = static_cast<float>(k + 1) / static_cast<float>(kHandOverFrames + 1);
                const auto at = static_cast<std::size_t>(k) * 2;
                const float plainLeft = at < plain_.size() ? plain_[at] : 0.0f;
                const float plainRight = at + 1 < plain_.size() ? plain_[at + 1] : 0.0f;
                o[2 * i] += w * (plainLeft - o[2 * i]);
                o[2 * i + 1] += w * (plainRight - o[2 * i + 1]);
            }
        }
        emitted_ += static_cast<std::int64_t>(used);
        done += used;
    }
    return done;
}

}  // namespace platform::audio
