// The 100 ms tick: one named step per line, each skipped when it fails.
#include "library/file_list.h"
#include "player/player.h"
#include "player/recording_section.h"
#include "player/steps.h"

namespace player {

using detail::skipOnFailure;
using detail::toWhole;

void Player::tick() {
    skipOnFailure([&] { showSelectCount(); });
    skipOnFailure([&] { showModeLamps(); });
    skipOnFailure([&] { greyTotalOnCursorMove(); });
    skipOnFailure([&] { showListCount(); });
    skipOnFailure([&] { correctVolume(); });
    skipOnFailure([&] { runFadeSteps(); });
    readPositions();
    skipOnFailure([&] { followAnalysis(); });
    skipOnFailure([&] { computeDisplaySeconds(); });
    skipOnFailure([&] { buildTimeText(); });
    skipOnFailure([&] { showTime(); });
    mixTrigger();
    skipOnFailure([&] { followSlider(); });
}

void Player::showSelectCount() {
    const int n = list_.selectedCount();
    if (shownSelectCount_.holds(n, selectCountText)) return;
    selectCountText = QString::number(n);
    shownSelectCount_.remember(n, selectCountText);
}

void Player::showModeLamps() {
    auto lamp = [](bool on) { return on ? platform::kRed : platform::kGrey; };
    modeLamps[ModeButton::Single] = lamp(Mode == PlayMode::Single);
    modeLamps[ModeButton::AutoNext] = lamp(Mode == PlayMode::AutoNext);
    modeLamps[ModeButton::Random] = lamp(Mode == PlayMode::Random);
    modeLamps[ModeButton::Loop] = lamp(LoopOn);
}

// The total playtime belongs to the selection it was computed for; a cursor move greys it.
void Player::greyTotalOnCursorMove() {
    const int index = list_.listIndex();
    if (index != ShownListIndex) {
        playtimeEnabled = false;
        ShownListIndex = index;
    }
}

void Player::showListCount() {
    const int n = list_.count();
    if (shownListCount_.holds(n, listCountText)) return;
    listCountText = QString::number(n);
    shownListCount_.remember(n, listCountText);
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

void Player::buildTimeText() {
    auto twoDigits = [](std::int64_t n) {
        const QString digits = QStringLiteral("%1").arg(n < 0 ? -n : n, 2, 10, QLatin1Char('0'));
        return n < 0 ? QLatin1Char('-') + digits : digits;
    };
    const std::int64_t minutes = platform::wholePart(DisplaySeconds / 60.0);
    const std::int64_t seconds = platform::wholePart(DisplaySeconds) % 60;
    if (shownTime_.holds({minutes, seconds}, TimeText)) return;
    TimeText = twoDigits(minutes) + QLatin1Char(':') + twoDigits(seconds);
    shownTime_.remember({minutes, seconds}, TimeText);
}

void Player::showTime() {
    timeDisplay = DisplaySeconds > 0 ? TimeText : QStringLiteral("00:00");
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
    if (d.PlayPos > 0 && LeadSeconds + d.PlayPos >= mixEndOf(d) && !d.Fading && !SuppressAdvance) {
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
