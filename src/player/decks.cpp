// The two decks: reset, the fade-out ramp, the start of an entry and its error path.
#include <algorithm>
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
    FadeLength = MixLength;
}

void Player::ResetDeckA() {
    resetDeck(A);
}
void Player::ResetDeckB() {
    resetDeck(B);
}

void Player::fadeStep(Deck& d, bool isA) {
    if (d.CurveFade) {
        followCurveFade(d, isA);
        return;
    }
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
        if (next > audio::kVolumeFull) throw audio::AudioError("fade step above full volume");
        d.graph->setVolume(static_cast<std::int32_t>(next));
    } catch (...) {
        d.Fading = false;
        return;
    }
    skipOnFailure([&] { v = d.graph->volume(); });
    if (v < -5000) isA ? ResetDeckA() : ResetDeckB();
}

void Player::FadeStepA() {
    fadeStep(A, true);
}
void Player::FadeStepB() {
    fadeStep(B, false);
}

// The current deck fades; the other one (cut off first if it still sounds) takes the file.
// A start prepared ahead already has the file rendered there and running from the mix point.
void Player::startOn(Deck& incoming, Deck& outgoing, bool incomingIsA) {
    const std::optional<std::int64_t> scheduledAt = adoptPreparedStart(incoming);
    const bool scheduled = scheduledAt.has_value();
    outgoing.Fading = true;
    if (!scheduled) {
        if (incoming.Fading || incoming.Loaded) incomingIsA ? ResetDeckA() : ResetDeckB();
        incoming.graph->open(CurrentPath);
        incoming.Loaded = true;
    }
    beginCurveFade(outgoing, incoming, scheduledAt);
    CurrentDeckIsA = incomingIsA;
    deckStartScheduled_ = scheduled;
    Command1_Click();
}

void Player::list1_DblClick() {
    if (!CommandEnabled[3]) return;  // a start is under way
    CommandEnabled[3] = false;
    if (AllPlayed) {
        AllPlayed = false;
        list_.clearPlayedFlags();
    }
    if (!NextRequested) SuppressAdvance = true;
    NextRequested = true;
    try {
        const int i = list_.listIndex();
        if (i < 0 || i >= list_.count()) throw std::out_of_range("no entry selected");
        list_.setPlayed(i, true);
        list_.setSelected(i, true);
        list_.pickedEntry = list_.entry(i);
        Label9Text = library::titleOf(list_.entry(i));
        CurrentPath = list_.pathOf(i);
        A.MixLatch = true;
        B.MixLatch = true;
        if (CurrentDeckIsA)
            startOn(B, A, false);
        else
            startOn(A, B, true);
    } catch (...) {
        failedStart();
    }
}

void Player::failedStart() {
    ++ErrorCount;
    if (ErrorCount < kErrorLimit) {
        CommandEnabled[3] = true;
        if (Mode != PlayMode::Single) speelvolgendeknop();
        return;
    }
    dialogs_.message(QStringLiteral("Error playing selected file"), platform::kAppTitle,
                     platform::MessageIcon::Critical);
    CommandEnabled[3] = true;
    ErrorCount = 0;
}

void Player::Command1_Click() {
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
    x.graph->setVolume(BaseVolume);
    // A scheduled start had its song's analysis applied when it was prepared.
    const bool running = std::exchange(deckStartScheduled_, false);
    if (!running) {
        x.MixEnd = 0;
        x.MusicApplied = false;
        applyMusic(x, CurrentPath, true);
        x.graph->run();
    }
    x.Duration = x.graph->duration();
    if (static_cast<float>(x.Duration) < MixStart) selectMode(PlayMode::Single);

    const bool single = playsToTheEnd();
    const std::int64_t max = toWhole(single ? x.Duration : x.Duration - MixStart);
    const std::int64_t change = toWhole(static_cast<double>(max) / 25.0 + 1.0);
    setSliderMax(max);
    HScroll1.largeChange = change;
    HScroll1.smallChange = change;

    CommandEnabled[3] = true;
    Label10[0] = platform::kGreen;
    Label10[2] = platform::kGrey;
    ErrorCount = 0;
    requestAnalyses();
}

// Single plays to the end of the song, so the slider covers all of it. A stored text that names
// no mode counts by its numeric value, as the stored mode has always been read here.
bool Player::playsToTheEnd() const {
    if (UnnamedModeText) return UnnamedModeText->toDouble() == 1.0;
    return Mode == PlayMode::Single;
}

void Player::setSliderValue(std::int64_t v) {
    const auto [lo, hi] = std::minmax(HScroll1.min, HScroll1.max);
    if (v < lo || v > hi) return;  // a position past the range leaves the slider as it is
    HScroll1.value = v;
}

void Player::setSliderMax(std::int64_t max) {
    HScroll1.max = max;
    const auto [lo, hi] = std::minmax(HScroll1.min, HScroll1.max);
    HScroll1.value = std::clamp(HScroll1.value, lo, hi);
}

}  // namespace player
