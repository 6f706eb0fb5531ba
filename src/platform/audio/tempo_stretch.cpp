#include "platform/audio/tempo_stretch.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>

namespace platform::audio {

namespace {

// Frames fed to the stretcher at a time; its ratio is set for each block, at the block's middle.
constexpr std::size_t kBlockFrames = 1024;
// The crossfade from the stretched sound to the plain decode, once both play at ratio 1.
constexpr std::int64_t kHandOverFrames = 2048;
// How far from the plan's frame the plain decode may come in, the better to match the
// stretched sound: about a millisecond.
constexpr std::size_t kAlignFrames = 48;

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
        const std::int64_t handOverFile = fed_ + static_cast<std::int64_t>(kAlignFrames);
        handOverOutput_ = std::max<std::int64_t>(
            emitted_,
            std::llround(rate_ * tempoOutputSeconds(plan_, static_cast<double>(from_) / rate_,
                                                    static_cast<double>(handOverFile) / rate_)));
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

void TempoStretch::handOver() {
    // The stretched frames of the crossfade, and the plain decode around them.
    fade_.assign(static_cast<std::size_t>(kHandOverFrames) * 2, 0.0f);
    std::size_t have = 0;
    while (have < static_cast<std::size_t>(kHandOverFrames)) {
        const std::size_t got = readStretched(fade_.data() + have * 2,
                                              static_cast<std::size_t>(kHandOverFrames) - have);
        if (got == 0) break;
        have += got;
    }
    const std::size_t plainFrames = 2 * kAlignFrames + static_cast<std::size_t>(kHandOverFrames);
    if (plain_.size() < plainFrames * 2) plain_.resize(plainFrames * 2, 0.0f);
    // The stretcher keeps the tempo, not the waveform: the plain decode comes in where it is most
    // like the stretched sound, within kAlignFrames of where the plan puts it.
    std::size_t best = kAlignFrames;
    double bestScore = -1e300;
    for (std::size_t lag = 0; lag <= 2 * kAlignFrames; ++lag) {
        double cross = 0, energy = 1e-12;
        for (std::size_t i = 0; i < 2 * static_cast<std::size_t>(kHandOverFrames); ++i) {
            const double p = plain_[lag * 2 + i];
            cross += fade_[i] * p;
            energy += p * p;
        }
        const double score = cross / std::sqrt(energy);
        if (score > bestScore) bestScore = score, best = lag;
    }
    for (std::size_t i = 0; i < static_cast<std::size_t>(kHandOverFrames); ++i) {
        const float w = static_cast<float>(i + 1) / static_cast<float>(kHandOverFrames + 1);
        for (std::size_t c = 0; c < 2; ++c) {
            float& f = fade_[2 * i + c];
            f += w * (plain_[(best + i) * 2 + c] - f);
        }
    }
    fadeRead_ = 0;
    plainRead_ = best + static_cast<std::size_t>(kHandOverFrames);
    phase_ = Phase::Fading;
}

std::size_t TempoStretch::read(float* out, std::size_t frames) {
    std::size_t done = 0;
    while (done < frames) {
        float* o = out + done * 2;
        if (phase_ == Phase::Fading) {
            const std::size_t n = std::min(frames - done, fade_.size() / 2 - fadeRead_);
            std::copy_n(fade_.begin() + static_cast<std::ptrdiff_t>(fadeRead_ * 2), n * 2, o);
            fadeRead_ += n;
            done += n;
            if (fadeRead_ * 2 == fade_.size()) phase_ = Phase::Plain;
            continue;
        }
        if (phase_ == Phase::Plain) {
            const std::size_t buffered =
                plain_.size() / 2 - std::min(plain_.size() / 2, plainRead_);
            if (buffered > 0) {
                const std::size_t n = std::min(frames - done, buffered);
                std::copy_n(plain_.begin() + static_cast<std::ptrdiff_t>(plainRead_ * 2), n * 2, o);
                plainRead_ += n;
                done += n;
                continue;
            }
            const std::size_t n = source_->read(o, frames - done);
            if (n == 0) break;
            done += n;
            continue;
        }
        if (phase_ == Phase::HandingOver && emitted_ == handOverOutput_) {
            handOver();
            continue;
        }
        std::size_t want = frames - done;
        if (phase_ == Phase::HandingOver && handOverOutput_ > emitted_)
            want =
                std::min<std::size_t>(want, static_cast<std::size_t>(handOverOutput_ - emitted_));
        std::size_t got = readStretched(o, want);
        if (endOutput_ >= 0)
            got = static_cast<std::size_t>(
                std::clamp<std::int64_t>(endOutput_ - emitted_, 0, static_cast<std::int64_t>(got)));
        if (got == 0) break;
        emitted_ += static_cast<std::int64_t>(got);
        done += got;
    }
    return done;
}

}  // namespace platform::audio
