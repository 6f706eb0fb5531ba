#include "platform/audio/tempo_stretch.h"

#include <algorithm>
#include <cmath>

namespace platform::audio {

namespace {

// Frames read from the source at a time.
constexpr std::size_t kBlockFrames = 1024;
// The crossfade from the stretched sound to the plain decode, once both play at ratio 1.
constexpr std::int64_t kHandOverFrames = 2048;
// How far from the plan's frame the plain decode may come in, the better to match the
// stretched sound: about a millisecond.
constexpr std::size_t kAlignFrames = 48;
// The window search runs on a mono copy at a quarter of the rate, then is refined at full rate
// within a few frames of its best.
constexpr std::size_t kDecimation = 4;
constexpr std::int64_t kRefineFrames = 3;
// The output hop (the windows are twice as long) and how far a window may move to fit.
constexpr double kHopSeconds = 0.015, kSearchSeconds = 0.006;
// Input frames kept behind the windows before the buffer is trimmed.
constexpr std::int64_t kTrimFrames = 1 << 15;

std::size_t decimatedFrames(int rate, double seconds) {
    return kDecimation * std::max<std::size_t>(1, static_cast<std::size_t>(
                                                      std::lround(rate * seconds / kDecimation)));
}

}  // namespace

bool tempoPlanStretches(const TempoPlan& plan, std::int64_t from, int rate) {
    return plan.ratio != 1.0 && std::isfinite(plan.ratio) && plan.ratio > 0 &&
           static_cast<double>(from) / rate < tempoPlanEnd(plan);
}

TempoStretch::TempoStretch(int rate)
    : rate_(rate),
      hop_(decimatedFrames(rate, kHopSeconds)),
      search_(decimatedFrames(rate, kSearchSeconds)),
      rise_(hop_),
      hopOut_(hop_ * 2),
      continuation_(hop_),
      block_(kBlockFrames * 2) {
    // A periodic Hann window of 2 * hop_: its halves overlapped sum to 1.
    for (std::size_t i = 0; i < hop_; ++i) {
        const double s =
            std::sin(std::acos(-1.0) * static_cast<double>(i) / static_cast<double>(2 * hop_));
        rise_[i] = static_cast<float>(s * s);
    }
}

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
    input_.clear();
    inputStart_ = from;
    // The first window continues one that ends at `from`: the output starts on that frame.
    windowStart_ = from - static_cast<std::int64_t>(hop_);
    hops_ = 0;
    hopRead_ = hop_;
}

void TempoStretch::feedBlock() {
    std::size_t n = 0;
    while (n < kBlockFrames) {
        const std::size_t got = source_->read(block_.data() + n * 2, kBlockFrames - n);
        if (got == 0) break;
        n += got;
    }
    if (n == 0) {
        // The end: silence after it, and the output ends where the plan ends the song.
        endOutput_ =
            std::llround(rate_ * tempoOutputSeconds(plan_, static_cast<double>(from_) / rate_,
                                                    static_cast<double>(fed_) / rate_));
        fedAll_ = true;
        return;
    }
    if (phase_ == Phase::HandingOver)
        plain_.insert(plain_.end(), block_.begin(), block_.begin() + n * 2);
    input_.insert(input_.end(), block_.begin(), block_.begin() + n * 2);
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

void TempoStretch::feedUntil(std::int64_t frame) {
    while (!fedAll_ && fed_ < frame) feedBlock();
}

const float* TempoStretch::frameAt(std::int64_t frame) const {
    static constexpr float kSilence[2] = {0.0f, 0.0f};
    if (frame < inputStart_ || frame >= fed_) return kSilence;
    return input_.data() + static_cast<std::size_t>(frame - inputStart_) * 2;
}

std::int64_t TempoStretch::bestStart(std::int64_t target, std::int64_t continuation) {
    const auto search = static_cast<std::int64_t>(search_);
    const auto hop = static_cast<std::int64_t>(hop_);
    std::int64_t low = std::max(target - search, from_), high = target + search;
    feedUntil(high + 2 * hop + kRefineFrames);
    if (fedAll_) {
        // At the end the windows stay within the song, so that it sounds until its output ends.
        high = std::max(from_, std::min(high, fed_ - 2 * hop));
        low = std::min(low, high);
    }
    if (high <= low) return low;
    // Mono, decimated: the continuation and every candidate start's frames.
    const std::size_t coarse = hop_ / kDecimation;
    const auto decimate = [&](std::int64_t first, std::size_t count, float* to) {
        for (std::size_t j = 0; j < count; ++j) {
            float sum = 0;
            for (std::size_t d = 0; d < kDecimation; ++d) {
                const float* f = frameAt(first + static_cast<std::int64_t>(j * kDecimation + d));
                sum += f[0] + f[1];
            }
            to[j] = sum;
        }
    };
    decimate(continuation, coarse, continuation_.data());
    double continuationEnergy = 0;
    for (std::size_t j = 0; j < coarse; ++j)
        continuationEnergy += double(continuation_[j]) * continuation_[j];
    if (continuationEnergy < 1e-9) return std::clamp(target, low, high);
    const std::size_t starts = static_cast<std::size_t>(high - low) / kDecimation + 1;
    candidates_.resize(starts + coarse);
    decimate(low, starts + coarse, candidates_.data());
    const auto score = [&](std::size_t j) {
        double cross = 0, energy = 1e-9;
        for (std::size_t i = 0; i < coarse; ++i) {
            const double c = candidates_[j + i];
            cross += continuation_[i] * c;
            energy += c * c;
        }
        return cross / std::sqrt(energy);
    };
    // Outward from the plan's frame, so that a tie keeps the plan's timing.
    const std::size_t centre =
        std::min(starts - 1, static_cast<std::size_t>(target - low) / kDecimation);
    std::size_t best = centre;
    double bestScore = score(centre);
    for (std::size_t d = 1; d < starts; ++d) {
        for (const std::size_t j : {centre - d, centre + d}) {
            if (j >= starts) continue;  // also centre - d wrapped below 0
            const double s = score(j);
            if (s > bestScore) bestScore = s, best = j;
        }
    }
    // At full rate, within a few frames of the coarse best.
    const std::int64_t coarseStart = low + static_cast<std::int64_t>(best * kDecimation);
    std::int64_t bestFine = coarseStart;
    double bestFineScore = -1e300;
    for (std::int64_t offset = 0; offset <= 2 * kRefineFrames; ++offset) {
        const std::int64_t d = (offset + 1) / 2 * (offset % 2 == 0 ? 1 : -1);
        const std::int64_t s = std::clamp(coarseStart + d, low, high);
        double cross = 0, energy = 1e-9;
        for (std::int64_t i = 0; i < hop; ++i) {
            const float* c = frameAt(continuation + i);
            const float* f = frameAt(s + i);
            const double m = double(f[0]) + f[1];
            cross += (double(c[0]) + c[1]) * m;
            energy += m * m;
        }
        const double sc = cross / std::sqrt(energy);
        if (sc > bestFineScore) bestFineScore = sc, bestFine = s;
    }
    return bestFine;
}

void TempoStretch::makeHop() {
    const auto hop = static_cast<std::int64_t>(hop_);
    const std::int64_t continuation = windowStart_ + hop;
    std::int64_t start = from_;
    if (hops_ > 0) {
        const double outputSeconds = static_cast<double>(hops_ * hop) / rate_;
        const std::int64_t target = std::llround(
            rate_ * tempoFileSeconds(plan_, static_cast<double>(from_) / rate_, outputSeconds));
        start = bestStart(target, continuation);
    }
    feedUntil(std::max(continuation, start) + hop);
    for (std::size_t i = 0; i < hop_; ++i) {
        const float rise = rise_[i];
        const float* c = frameAt(continuation + static_cast<std::int64_t>(i));
        const float* f = frameAt(start + static_cast<std::int64_t>(i));
        hopOut_[2 * i] = c[0] + rise * (f[0] - c[0]);
        hopOut_[2 * i + 1] = c[1] + rise * (f[1] - c[1]);
    }
    windowStart_ = start;
    ++hops_;
    hopRead_ = 0;
    // The next windows start no earlier than a search before this one.
    const std::int64_t keep = windowStart_ - static_cast<std::int64_t>(search_) - hop;
    if (keep - inputStart_ > kTrimFrames && keep < fed_) {
        input_.erase(input_.begin(),
                     input_.begin() + static_cast<std::ptrdiff_t>((keep - inputStart_) * 2));
        inputStart_ = keep;
    }
}

std::size_t TempoStretch::readStretched(float* out, std::size_t frames) {
    if (hopRead_ == hop_) {
        // Past the song's end only silence is left; the output ends where the plan ends it.
        if (fedAll_ && hops_ * static_cast<std::int64_t>(hop_) >= endOutput_) return 0;
        makeHop();
    }
    const std::size_t n = std::min(frames, hop_ - hopRead_);
    std::copy_n(hopOut_.begin() + static_cast<std::ptrdiff_t>(hopRead_ * 2), n * 2, out);
    hopRead_ += n;
    return n;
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
