// The mix on the music: a song starts where its sound starts and mixes where its sound ends,
// at a level matched to the others, with its mix fades drawn on a gain curve by the engine.
// Each part applies once the song's analysis is there; until then the song plays as it is.
#include <algorithm>
#include <cmath>

#include "library/file_list.h"
#include "player/player.h"
#include "player/steps.h"
#include "player/transition_plan.h"

namespace player {

using detail::skipOnFailure;
namespace audio = platform::audio;

namespace {
// A skip over less silence than this is not worth a seek.
constexpr double kShortestSkipSeconds = 0.05;
// A level correction this early in a song is taken as its starting level, not as a jump.
constexpr double kLatestTrimSeconds = 1.0;
// A planned start must come this long after the position heard, or the output has mixed its
// frame already.
constexpr double kLatestPlanSeconds = 0.3;
}  // namespace

void Player::setMixOptions(const MixOptions& options) {
    Options = options;
}

bool Player::wantsAnalyses() const {
    return analyses_ && (Options.smartMix || Options.loudnessMatch);
}

// The song that plays and, in Auto next, the one after it, so both are known before the mix.
void Player::requestAnalyses() {
    if (!wantsAnalyses()) return;
    analyses_->request(CurrentPath);
    const int i = list_.listIndex(), n = list_.count();
    if (Mode == PlayMode::AutoNext && i >= 0 && n > 1)
        analyses_->request(list_.pathOf((i + 1) % n));
}

void Player::followAnalysis() {
    if (!wantsAnalyses()) return;
    Deck& x = currentDeck();
    if (!x.Loaded || x.MusicApplied || x.Fading) return;
    applyMusic(x, CurrentPath, false);
}

void Player::applyMusic(Deck& d, const QString& path, bool beforeRun) {
    if (!wantsAnalyses()) return;
    const auto analysis = analyses_->result(path);
    if (!analysis) return;  // not yet: a later tick tries again
    d.MusicApplied = true;
    const double position = beforeRun ? 0.0 : d.graph->position();
    bool heard = position > 0;
    if (Options.smartMix) {
        if (const auto span = smartSpanOf(analysis, d.graph->duration(), MixStart)) {
            // A start prepared for the file's end no longer comes at the mix point.
            if (!beforeRun && prepared_ && prepared_->outgoing == &d) cancelPreparedStart();
            d.MixEnd = span->endSeconds;
            // A seek inside the leading silence is not heard; past it the song plays on as it is.
            // A gapless join keeps it: the silence belongs to the recording.
            if (!d.Gapless && span->startSeconds > position + kShortestSkipSeconds) {
                d.graph->seek(span->startSeconds);
                heard = false;
            } else if (!d.Gapless && position < span->startSeconds) {
                heard = false;
            }
        }
    }
    if (Options.loudnessMatch && (!heard || position < kLatestTrimSeconds))
        d.graph->setTrim(loudnessOffsetFor(path, *analysis));
}

double Player::mixEndOf(const Deck& d) const {
    return Options.smartMix && d.MixEnd > 0 ? std::min(d.MixEnd, d.Duration) : d.Duration;
}

std::optional<double> Player::earliestPlannedMixOf(const Deck& d) const {
    if (!Options.smartMix || !analyses_ || Mode == PlayMode::Single) return std::nullopt;
    return earliestMixSeconds({analyses_->result(CurrentPath), d.Duration}, {MixStart, MixLength});
}

bool Player::awaitsAnalysis(const Deck& d, const QString& path) {
    if (analyses_->result(path)) return false;
    analyses_->request(path);
    return LeadSeconds + d.PlayPos + kPrepareAheadSeconds < mixEndOf(d);
}

std::optional<std::int64_t> Player::planStart(Deck& out, Deck& in, PreparedStart& ahead) {
    const auto outgoing = analyses_->result(CurrentPath);
    const auto incoming = analyses_->result(ahead.path);
    const TransitionPlan plan =
        planTransition({outgoing, out.Duration}, {incoming, in.graph->duration()},
                       {MixStart, MixLength}, Options.smartMix && Options.beatMix);
    if (plan.kind == TransitionKind::Classic ||
        plan.outgoingMixSeconds < out.PlayPos + kLatestPlanSeconds)
        return std::nullopt;
    if (std::abs(in.graph->position() - plan.incomingStartSeconds) > 1e-3)
        in.graph->seek(plan.incomingStartSeconds);
    std::int64_t at = out.graph->outputFrameAt(plan.outgoingMixSeconds);
    const std::int64_t fadeFrame = out.graph->outputFrameAt(plan.fadeStartSeconds);
    audio::BassFade bass;
    if (plan.beat) {
        // The incoming's first downbeat on the outgoing's anchor, counted on the output clock.
        const BeatMatch& m = *plan.beat;
        const std::int64_t anchor = out.graph->outputFrameAt(m.anchorSeconds);
        const double second = std::min(1.0, m.anchorSeconds);
        const auto perSecond =
            static_cast<double>(anchor - out.graph->outputFrameAt(m.anchorSeconds - second)) /
            second;
        at = anchor - std::llround((m.anchorSeconds - plan.outgoingMixSeconds) * perSecond);
        // The bass changes hands over the beat around the swap.
        const double beat = 60.0 / outgoing->beat.bpm;
        bass.startFrame = out.graph->outputFrameAt(m.bassSwapSeconds - beat / 2);
        bass.lengthFrames =
            out.graph->outputFrameAt(m.bassSwapSeconds + beat / 2) - bass.startFrame;
        in.graph->setTempo({m.tempoRatio, m.easeStartSeconds, m.easeLengthSeconds});
        bass.shape = audio::FadeShape::PowerIn;
        in.graph->setBassFade(bass);
        bass.shape = audio::FadeShape::PowerOut;
        out.graph->setBassFade(bass);
        ahead.bassSwap = true;
    }
    ahead.mixSeconds = plan.outgoingMixSeconds;
    ahead.fadeFrom = plan.fadeStartSeconds;
    ahead.fadeFrame = fadeFrame;
    return at;
}

void Player::beginCurveFade(Deck& outgoing, Deck& incoming, std::optional<std::int64_t> atFrame,
                            std::optional<std::int64_t> incomingFrame) {
    if (Options.curve == FadeCurve::Db || !outgoing.Loaded) return;
    double position = 0;
    std::int64_t now = 0, perSecond = 1;
    const bool playing = platform::succeeds([&] {
        position = outgoing.graph->position();
        now = outgoing.graph->outputFrameAt(position);
        perSecond = outgoing.graph->outputFrameAt(position + 1.0) - now;
    });
    if (!playing || perSecond <= 0) return;  // nothing sounds on it: the ticks' steps fade it
    const std::int64_t frame = atFrame.value_or(now);
    const double length = std::max(0.0f, FadeLength);
    const bool power = Options.curve == FadeCurve::Power;
    outgoing.graph->setFade(power ? audio::FadeShape::PowerOut : audio::FadeShape::SOut, frame,
                            length);
    if (power)
        skipOnFailure([&] {
            incoming.graph->setFade(audio::FadeShape::PowerIn, incomingFrame.value_or(frame),
                                    length);
        });
    outgoing.CurveFade = true;
    outgoing.CurveFadeEnd =
        position + static_cast<double>(frame - now) / static_cast<double>(perSecond) + length;
}

// The curve is the engine's; the tick only resets the deck once the curve has ended.
void Player::followCurveFade(Deck& d, bool isA) {
    bool over = true;
    skipOnFailure([&] { over = d.graph->position() >= std::min(d.CurveFadeEnd, d.Duration); });
    if (over) isA ? resetDeckA() : resetDeckB();
}

}  // namespace player
