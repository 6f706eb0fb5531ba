// Starts exact to the sample: the tick before a mix point renders the next song on the free
// deck and schedules it at the mix point's frame of the output clock; the tick that reaches
// the mix point then starts it as startNextSong always has, except that the deck already runs.
// Anything that would change what happens at the mix point drops the prepared start first.
#include <algorithm>

#include "library/file_list.h"
#include "player/player.h"
#include "player/recording_section.h"
#include "player/steps.h"

namespace player {

using detail::skipOnFailure;

// Called by the tick for a deck before its mix point.
void Player::prepareNextStart(Deck& d) {
    // A random choice made ahead whose start could not be scheduled is scheduled again on the
    // next ticks, with the same choice: left alone, its song would start unprepared at the mix
    // point, a whole output queue late, and every song after it as late.
    const bool retry = prepared_ && !prepared_->incoming && prepared_->outgoing == &d;
    if ((prepared_ && !retry) || &d != &currentDeck() || d.Fading || Paused || SuppressAdvance ||
        AllPlayed)
        return;
    if (!(d.PlayPos > 0)) return;
    // A transition planned on the music may start the next song well before the classic mix
    // point: it is prepared from the earliest point a plan may choose (never before a gapless
    // join, which has no mix).
    const std::optional<double> earliest = gaplessAfter(d) ? std::nullopt : earliestPlannedMixOf(d);
    const bool classicAhead = !reachesNextStart(d, kPrepareAheadSeconds);
    if (earliest ? d.PlayPos + kPrepareAheadSeconds < *earliest : classicAhead) return;
    Deck& free = &d == &A ? B : A;
    // The song before, still fading out on the free deck, is not cut off for a start planned
    // ahead of the classic mix point.
    if (earliest && free.Fading && classicAhead) return;

    PreparedStart ahead;
    ahead.outgoing = &d;
    std::optional<int> entry;
    if (retry) {
        ahead.randomPick = prepared_->randomPick;
        ahead.gapless = prepared_->gapless;
        if (ahead.randomPick && !ahead.randomPick->endsPlay) entry = ahead.randomPick->index;
    } else {
        entry = nextEntryAhead(ahead.randomPick);
        ahead.gapless = entry && joinsGapless(*entry);
    }
    // A random draw landing on the album's next track waits for the end of the current one.
    const bool due = !ahead.gapless || d.PlayPos + kPrepareAheadSeconds >= d.Duration;
    if (entry && *entry >= 0 && *entry < list_.count() && due) {
        ahead.path = list_.pathOf(*entry);
        // The next song's analysis is waited for while the classic mix point is still ahead.
        if (earliest && !ahead.gapless && awaitsAnalysis(d, ahead.path)) {
            if (ahead.randomPick) prepared_ = std::move(ahead);
            return;
        }
        const bool scheduled = platform::succeeds([&] {
            const double startsAt = ahead.gapless ? d.Duration : mixEndOf(d) - LeadSeconds;
            std::int64_t at = d.graph->outputFrameAt(startsAt);
            // A song still fading out there is cut off, as the start itself would cut it.
            if (free.Fading || free.Loaded) &free == &A ? resetDeckA() : resetDeckB();
            free.graph->open(ahead.path);
            free.Loaded = true;
            free.graph->setVolume(recording && recording->adjustEnabled() ? -500 : 0);
            // Where its sound starts and the level it starts at are set before it sounds.
            free.MixEnd = 0;
            free.MusicApplied = false;
            free.Gapless = ahead.gapless;
            applyMusic(free, ahead.path, true);
            if (earliest && !ahead.gapless)
                if (const auto planned = planStart(d, free, ahead)) at = *planned;
            if (Options.curve == FadeCurve::Power && !ahead.gapless)
                free.graph->setFade(platform::audio::FadeShape::PowerIn, at,
                                    std::max(0.0f, MixLength));
            if (ahead.gapless)
                free.graph->runJoined(at);
            else
                free.graph->runAt(at);
            ahead.frame = at;
        });
        if (scheduled) {
            ahead.incoming = &free;
        } else if (free.Loaded) {
            if (ahead.bassSwap) skipOnFailure([&] { d.graph->setBassFade({}); });
            skipOnFailure([&] { free.graph->stop(); });
            skipOnFailure([&] {
                free.graph = graphs_.create();
                free.Loaded = false;
            });
        }
    }
    // Kept even when nothing was scheduled: the random choice is made once.
    if (ahead.incoming || ahead.randomPick) prepared_ = std::move(ahead);
}

// The entry startNextSong would start at the mix point, or none; a random choice is drawn now.
std::optional<int> Player::nextEntryAhead(std::optional<RandomPick>& pick) {
    const int index = list_.listIndex();
    if (Mode == PlayMode::Single) {
        if (LoopOn && index > -1 && !NextRequested) return index;  // the song again
        return std::nullopt;  // Single plays to its end; Play Next is not prepared
    }
    if (Mode == PlayMode::Random) {
        pick = chooseRandom();
        if (pick->endsPlay) return std::nullopt;
        return pick->index;
    }
    return sequentialNextEntry();
}

std::optional<int> Player::sequentialNextEntry() const {
    const int count = list_.count();
    int from = list_.listIndex();
    if (from == count - 1) {
        if (!LoopOn) return std::nullopt;
        from = -1;
    }
    if (!(from < count - 1)) return std::nullopt;
    return from + 1;
}

bool Player::reachesNextStart(const Deck& d, double ahead) const {
    if (gaplessAfter(d)) return d.PlayPos + ahead >= d.Duration;
    if (prepared_ && prepared_->outgoing == &d && prepared_->incoming && prepared_->mixSeconds)
        return d.PlayPos + ahead >= *prepared_->mixSeconds;
    return LeadSeconds + d.PlayPos + ahead >= mixEndOf(d);
}

// In startOn: the deck about to start already holds this song, scheduled at the mix point;
// the frame it starts on, or nothing when it does not.
std::optional<Player::AdoptedStart> Player::adoptPreparedStart(const Deck& incoming) {
    const bool adopt = adoptingPrepared_ && prepared_ && prepared_->incoming == &incoming &&
                       prepared_->path == CurrentPath;
    if (!adopt) {
        cancelPreparedStart();
        return std::nullopt;
    }
    const AdoptedStart adopted{prepared_->frame,
                               prepared_->mixSeconds ? prepared_->fadeFrame : prepared_->frame};
    prepared_->outgoing->FadeFrom = prepared_->mixSeconds ? prepared_->fadeFrom : 0.0;
    prepared_.reset();
    return adopted;
}

// The scheduled graph leaves (even if it has begun to sound) and the free deck is empty again.
void Player::cancelPreparedStart() {
    if (!prepared_) return;
    if (prepared_->bassSwap) skipOnFailure([&] { prepared_->outgoing->graph->setBassFade({}); });
    if (Deck* in = prepared_->incoming) {
        skipOnFailure([&] { in->graph->stop(); });
        skipOnFailure([&] {
            in->graph = graphs_.create();
            in->Loaded = false;
        });
    }
    prepared_.reset();
}

// On every tick: a prepared start whose song is no longer current, fading, paused or advancing
// as it was will not be adopted.
void Player::dropStalePreparedStart() {
    if (!prepared_) return;
    const Deck& out = *prepared_->outgoing;
    if (&out != &currentDeck() || out.Fading || Paused || SuppressAdvance || AllPlayed)
        cancelPreparedStart();
}

}  // namespace player
