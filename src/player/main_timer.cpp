// The 100 ms tick: one named step per line, each skipped when it fails.
#include "library/file_list.h"
#include "player/player.h"
#include "player/recording_section.h"
#include "player/steps.h"

namespace player {

using detail::skipOnFailure;
using detail::toWhole;

void Player::tick() {
    skipOnFailure([&] { greyTotalOnCursorMove(); });
    skipOnFailure([&] { correctVolume(); });
    skipOnFailure([&] { runFadeSteps(); });
    readPositions();
    skipOnFailure([&] { followAnalysis(); });
    skipOnFailure([&] { computeDisplaySeconds(); });
    mixTrigger();
    skipOnFailure([&] { followSlider(); });
}

// The total playtime belongs to the selection it was computed for; a cursor move greys it.
void Player::greyTotalOnCursorMove() {
    const int index = list_.listIndex();
    if (index != ShownListIndex) {
        playtimeCurrent = false;
        ShownListIndex = index;
    }
}

void Player::runFadeSteps() {
    if (A.Fading) fadeStep(A, true);
    if (B.Fading) fadeStep(B, false);
}

void Player::readPositions() {
    skipOnFailure([&] { A.PlayPos = A.graph->position(); });
    skipOnFailure([&] { B.PlayPos = B.graph->position(); });
}

// From the slider, so the display follows a drag and lags the position by one tick.
void Player::computeDisplaySeconds() {
    const double slider = static_cast<double>(positionSlider.value);
    DisplaySeconds = static_cast<float>(ShowElapsed ? slider : currentDeck().Duration - slider);
}

void Player::mixTrigger() {
    dropStalePreparedStart();
    if (AllPlayed) return;
    skipOnFailure([&] { LeadSeconds = Mode == PlayMode::Single ? 0.0f : MixStart; });
    skipOnFailure([&] { triggerDeck(A); });
    skipOnFailure([&] { triggerDeck(B); });
}

// A deck at its mix point starts the next song once: startNextSong sets the latch, and only a
// tick on which the deck is not at its mix point clears it. A tick that sees the mix point
// coming prepares that start, so it sounds on the mix point's frame; the tick that reaches the
// mix point adopts it. A deck holding a prepared start is not current yet and triggers nothing.
void Player::triggerDeck(Deck& d) {
    if (prepared_ && prepared_->incoming == &d) return;
    if (d.PlayPos > 0 && reachesNextStart(d, 0.0) && !d.Fading && !SuppressAdvance) {
        FadeLength = MixLength;
        if (!d.MixLatch) {
            adoptingPrepared_ = prepared_ && prepared_->outgoing == &d;
            startNextSong();
            adoptingPrepared_ = false;
            cancelPreparedStart();  // not adopted: the choice came out otherwise
        }
    } else {
        d.MixLatch = false;
        prepareNextStart(d);
    }
}

void Player::followSlider() {
    if (SliderDragging) return;
    SliderArmed = false;
    skipOnFailure([&] {
        if (CurrentDeckIsA && !A.Fading) setSliderValue(toWhole(A.PlayPos));
    });
    skipOnFailure([&] {
        if (!CurrentDeckIsA && !B.Fading) setSliderValue(toWhole(B.PlayPos));
    });
    SliderArmed = true;
}

}  // namespace player
