// The transport, the play modes, the loop and the main window's buttons.
#include <algorithm>

#include "library/file_list.h"
#include "player/player.h"
#include "player/recording_section.h"
#include "player/steps.h"

namespace player {

using detail::skipOnFailure;
using detail::toWhole;

namespace {
constexpr int kSpaceKey = 32;
}  // namespace

void Player::listKeyPressed(int keyCode) {
    if (keyCode == kSpaceKey) playSelected();
}

// Each step has its own skipOnFailure, so a deck that fails to reset keeps neither the other deck
// nor the recording from being dealt with.
void Player::stop() {
    cancelPreparedStart();
    skipOnFailure([&] { Paused = false; });
    skipOnFailure([&] { resetDeckA(); });
    skipOnFailure([&] { resetDeckB(); });
    // playNext and selectSingle clear this again; selectMixingMode leaves it as it is.
    SuppressAdvance = true;
    transportLamps[TransportButton::Play] = LampState::Off;
    transportLamps[TransportButton::Pause] = LampState::Off;
    skipOnFailure([&] { focusList(); });
    skipOnFailure([&] {
        if (recording && recording->captureOk() && recording->isRecording())
            recording->finishFromStop();
    });
}

// Once AllPlayed is set, the list's played flags are cleared first, so startNextSong begins a new
// round on a list without them. It comes last because the flags set here must be in place when it
// runs.
void Player::playNext() {
    cancelPreparedStart();
    NextRequested = true;
    if (AllPlayed) {
        AllPlayed = false;
        list_.clearPlayedFlags();
    }
    Paused = false;
    SuppressAdvance = false;
    startNextSong();
}

void Player::togglePause() {
    cancelPreparedStart();
    skipOnFailure([&] {
        focusList();
        // Paused and the lamp change after the deck has obeyed: when the start or the pause
        // throws, the rest is skipped and both keep their old state.
        if (Paused) {
            startCurrentDeck();
            Paused = false;
            transportLamps[TransportButton::Pause] = LampState::Off;
        } else {
            currentDeck().graph->pause();
            Paused = true;
            transportLamps[TransportButton::Pause] = LampState::On;
        }
    });
}

void Player::dragSlider(std::int64_t seconds) {
    SliderDragging = true;
    // std::clamp needs its lower bound not above the upper, so the slider's ends are sorted first.
    // With min 240 and max 0, a drag to 300 gives 240.
    const auto [lo, hi] = std::minmax(positionSlider.min, positionSlider.max);
    positionSlider.value = std::clamp(seconds, lo, hi);
}

// The slider takes the new value and the drag ends before the guards below, so both happen even
// when the deck is not moved. The deck gets the clamped value: 500 on a slider from 0 to 240 seeks
// to 240.
void Player::seek(std::int64_t seconds) {
    const auto [lo, hi] = std::minmax(positionSlider.min, positionSlider.max);
    positionSlider.value = std::clamp(seconds, lo, hi);
    SliderDragging = false;
    if (!SliderArmed) return;              // moved by the tick itself
    if (A.MixLatch || B.MixLatch) return;  // a start or mode change not yet settled
    cancelPreparedStart();                 // the mix point moves with the position
    skipOnFailure([&] { current().graph->seek(static_cast<double>(positionSlider.value)); });
}

void Player::selectSingle() {
    cancelPreparedStart();
    skipOnFailure([&] {
        Mode = PlayMode::Single;
        UnnamedModeText.reset();
        setSliderMax(toWhole(currentDeck().Duration));  // Single plays to the very end
        NextRequested = false;
        SuppressAdvance = false;
        focusList();
    });
}

void Player::selectMixingMode(PlayMode mode) {
    cancelPreparedStart();
    skipOnFailure([&] {
        Mode = mode;
        UnnamedModeText.reset();
        // While either latch is set, seek moves the slider but leaves the deck alone.
        A.MixLatch = true;
        B.MixLatch = true;
        focusList();
    });
}

void Player::selectMode(PlayMode mode) {
    switch (mode) {
        case PlayMode::Single:
            selectSingle();
            break;
        case PlayMode::AutoNext:
        case PlayMode::Random:
            selectMixingMode(mode);
            break;
        case PlayMode::None:
            break;
    }
}

void Player::setLoop(bool on) {
    LoopOn = on;
    // Switching the loop on makes this false until playtimeCounted sets it again; switching it off
    // makes it true at once.
    playtimeCurrent = !LoopOn;
}

void Player::play() {
    // A negative index means no selection, and the first song is then taken. With an empty list
    // the index stays negative and playSelected has to cope with that.
    if (list_.listIndex() < 0 && list_.count() > 0) list_.setListIndex(0);
    playSelected();
}

void Player::press(TransportButton button) {
    switch (button) {
        case TransportButton::Play:
            play();
            break;
        case TransportButton::PlayNext:
            focusList();
            playNext();
            break;
        case TransportButton::Pause:
            togglePause();
            break;
        case TransportButton::Stop:
            stop();
            break;
        case TransportButton::Refresh:
            if (refreshHook) refreshHook();
            break;
        case TransportButton::Options:
            if (optionsHook) optionsHook();
            break;
    }
}

void Player::press(ModeButton button) {
    switch (button) {
        case ModeButton::Single:
            selectMode(PlayMode::Single);
            break;
        case ModeButton::AutoNext:
            selectMode(PlayMode::AutoNext);
            break;
        case ModeButton::Random:
            selectMode(PlayMode::Random);
            break;
        case ModeButton::Loop:
            // The loop is a switch of its own: it flips on each press and leaves Mode unchanged.
            setLoop(!LoopOn);
            break;
    }
}

void Player::hold(TransportButton button) {
    if (!transportLamps.has(button)) return;  // refresh and options have no lamp
    transportLamps[button] = LampState::Held;
}

void Player::release(TransportButton button) {
    if (!transportLamps.has(button)) return;
    // The state before hold is not kept: a Pause lamp that was On goes Off here, and stays lit
    // after a click only if togglePause runs after the release.
    transportLamps[button] = LampState::Off;
}

void Player::toggleElapsed() {
    ShowElapsed = !ShowElapsed;
}

void Player::playtimeCounted() {
    playtimeCurrent = true;
}

void Player::clearAllPlayed() {
    AllPlayed = false;
}

void Player::showTitle(const QString& text) {
    title = text;
}

}  // namespace player
