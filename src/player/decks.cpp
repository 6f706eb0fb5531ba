// The two decks: reset, the fade-out ramp, the start of an entry and its error path.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <utility>

#include "library/file_list.h"
#include "platform/dialogs.h"
#include "player/player.h"
#include "player/recording_section.h"
#include "player/steps.h"

namespace player {

using detail::skipOnFailure;
using detail::toWhole;
namespace audio = platform::audio;

Player::Player(library::FileList& list, audio::AudioGraphFactory& graphs, platform::Random& random,
               platform::Dialogs& dialogs, const platform::Clock& clock)
    : list_(list), graphs_(graphs), random_(random), dialogs_(dialogs), clock_(clock) {
    A.graph = graphs_.create();
    B.graph = graphs_.create();
}

Player::~Player() = default;

void Player::focusList() {
    if (focusFileList) focusFileList();
}

void Player::resetDeck(Deck& d) {
    if (prepared_ && (&d == prepared_->incoming || &d == prepared_->outgoing))
        cancelPreparedStart();
    skipOnFailure([&] { d.graph->stop(); });
    skipOnFailure([&] {
        d.graph = graphs_.create();
        d.Loaded = false;
    });
    d.Fading = false;
    d.CurveFade = false;
    d.FadeFrom = 0;
    FadeLength = MixLength;
}

void Player::resetDeckA() {
    resetDeck(A);
}
void Player::resetDeckB() {
    resetDeck(B);
}

void Player::fadeStep(Deck& d, bool isA) {
    if (d.CurveFade) {
        followCurveFade(d, isA);
        return;
    }
    if (d.PlayPos < d.FadeFrom) return;  // its planned fade has not begun
    std::int32_t v = 0;
    try {
        v = d.graph->volume();
        // The ramp falls 5000 in FadeLength x 10 + 1 steps; a fade length of -0.1 s or less
        // (the settings dialog lets a negative one through) fades in one step, as 0 does.
        const float steps = std::max(1.0f, FadeLength * 10.0f + 1.0f);
        const float step = 5000.0f / steps;
        double next = platform::roundHalfEven(v - static_cast<double>(step));
        // The last step lands on silence rather than failing below the volume range, so the
        // ramp always ends with a reset.
        if (!(next >= audio::kVolumeSilent)) next = audio::kVolumeSilent;
        assert(next <= audio::kVolumeFull && "a graph's volume is never above full");
        d.graph->setVolume(static_cast<std::int32_t>(next));
    } catch (const audio::AudioError&) {
        // The deck plays on at the volume it had, until its next start cuts it off.
        d.Fading = false;
        return;
    }
    skipOnFailure([&] { v = d.graph->volume(); });
    if (v < -5000) isA ? resetDeckA() : resetDeckB();
}

// The current deck fades; the other one (cut off first if it still sounds) takes the file.
// A start prepared ahead already has the file rendered there and running from the mix point.
void Player::startOn(Deck& incoming, Deck& outgoing, bool incomingIsA) {
    const std::optional<AdoptedStart> adopted = adoptPreparedStart(incoming);
    const bool scheduled = adopted.has_value();
    outgoing.Fading = true;
    if (!scheduled) {
        if (incoming.Fading || incoming.Loaded) incomingIsA ? resetDeckA() : resetDeckB();
        incoming.graph->open(CurrentPath);
        incoming.Loaded = true;
    }
    // A gapless join has no fade: the outgoing song has ended on the frame the incoming starts.
    if (!(scheduled && incoming.Gapless)) {
        if (adopted)
            beginCurveFade(outgoing, incoming, adopted->fadeFrame, adopted->frame);
        else
            beginCurveFade(outgoing, incoming);
    }
    CurrentDeckIsA = incomingIsA;
    deckStartScheduled_ = scheduled;
    startCurrentDeck();
}

void Player::playSelected() {
    if (!buttonEnabled[TransportButton::PlayNext]) return;  // a start is under way
    buttonEnabled[TransportButton::PlayNext] = false;
    if (AllPlayed) {
        AllPlayed = false;
        list_.clearPlayedFlags();
    }
    if (!NextRequested) SuppressAdvance = true;
    NextRequested = true;
    const int i = list_.listIndex();
    if (i < 0 || i >= list_.count()) {  // no entry is current
        failedStart();
        return;
    }
    try {
        list_.setPlayed(i, true);
        list_.setSelected(i, true);
        list_.pickedEntry = list_.entry(i);
        title = library::titleOf(list_.entry(i));
        CurrentPath = list_.pathOf(i);
        A.MixLatch = true;
        B.MixLatch = true;
        if (CurrentDeckIsA)
            startOn(B, A, false);
        else
            startOn(A, B, true);
    } catch (const std::exception&) {  // the file cannot be rendered or played
        failedStart();
    }
}

void Player::failedStart() {
    ++failedStarts;
    if (failedStarts < kErrorLimit) {
        buttonEnabled[TransportButton::PlayNext] = true;
        if (Mode != PlayMode::Single) playNext();
        return;
    }
    dialogs_.message(QStringLiteral("Error playing selected file"), platform::kAppTitle,
                     platform::MessageIcon::Critical);
    buttonEnabled[TransportButton::PlayNext] = true;
    failedStarts = 0;
}

void Player::startCurrentDeck() {
    BaseVolume = recording && recording->adjustEnabled() ? -500 : 0;
    const int i = list_.listIndex();
    if (i < 0) return;
    Paused = false;
    list_.setPlayed(i, true);
    SuppressAdvance = false;
    NextRequested = false;

    Deck& x = currentDeck();
    x.Fading = false;
    x.CurveFade = false;
    x.FadeFrom = 0;
    x.graph->setVolume(BaseVolume);
    // A scheduled start had its song's analysis applied when it was prepared.
    const bool running = std::exchange(deckStartScheduled_, false);
    if (!running) {
        x.MixEnd = 0;
        x.MusicApplied = false;
        x.Gapless = false;
        applyMusic(x, CurrentPath, true);
        x.graph->run();
    }
    x.Duration = x.graph->duration();
    if (static_cast<float>(x.Duration) < MixStart) selectMode(PlayMode::Single);

    const bool single = playsToTheEnd();
    const std::int64_t max = toWhole(single ? x.Duration : x.Duration - MixStart);
    const std::int64_t change = toWhole(static_cast<double>(max) / 25.0 + 1.0);
    setSliderMax(max);
    positionSlider.largeChange = change;
    positionSlider.smallChange = change;

    buttonEnabled[TransportButton::PlayNext] = true;
    transportLamps[TransportButton::Play] = LampState::On;
    transportLamps[TransportButton::Pause] = LampState::Off;
    failedStarts = 0;
    requestAnalyses();
    requestTags();
}

// Single plays to the end of the song, so the slider covers all of it. A stored text that names
// no mode counts by its numeric value, as the stored mode has always been read here.
bool Player::playsToTheEnd() const {
    if (UnnamedModeText) return UnnamedModeText->toDouble() == 1.0;
    return Mode == PlayMode::Single;
}

void Player::setSliderValue(std::int64_t v) {
    const auto [lo, hi] = std::minmax(positionSlider.min, positionSlider.max);
    if (v < lo || v > hi) return;  // a position before the slider's start keeps the value
    positionSlider.value = v;
}

void Player::setSliderMax(std::int64_t max) {
    positionSlider.max = max;
    const auto [lo, hi] = std::minmax(positionSlider.min, positionSlider.max);
    positionSlider.value = std::clamp(positionSlider.value, lo, hi);
}

}  // namespace player
