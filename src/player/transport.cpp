// Transport controls, play modes, loop and the skin's hit areas.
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
const QString kPauseCaption = QStringLiteral("&Pause");
const QString kResumeCaption = QStringLiteral("&Resume");
}  // namespace

void Player::List1_KeyPress(int keyCode) {
    if (keyCode == kSpaceKey) list1_DblClick();
}

void Player::Command2_Click() {
    cancelPreparedStart();
    skipOnFailure([&] {
        if (!Paused) return;
        Paused = false;
        Command4Caption = kPauseCaption;
    });
    skipOnFailure([&] { ResetDeckA(); });
    skipOnFailure([&] { ResetDeckB(); });
    SuppressAdvance = true;
    Label10[0] = platform::kGrey;
    Label10[2] = platform::kGrey;
    skipOnFailure([&] { focusList(); });
    skipOnFailure([&] {
        if (recording && recording->captureOk() && recording->isRecording())
            recording->finishFromStop();
    });
}

void Player::Command3_Click() {
    focusList();
    speelvolgendeknop();
}

void Player::speelvolgendeknop() {
    cancelPreparedStart();
    NextRequested = true;
    if (AllPlayed) {
        AllPlayed = false;
        list_.clearPlayedFlags();
    }
    if (Paused) {
        Paused = false;
        Command4Caption = kPauseCaption;
    }
    SuppressAdvance = false;
    PlayNextSong();
}

void Player::Command4_Click() {
    cancelPreparedStart();
    skipOnFailure([&] {
        focusList();
        if (Paused) {
            Command4Caption = kPauseCaption;
            Command1_Click();
            Paused = false;
            Label10[2] = platform::kGrey;
        } else {
            currentDeck().graph->pause();
            Paused = true;
            Label10[2] = platform::kYellow;
            Command4Caption = kResumeCaption;
        }
    });
}

void Player::HScroll1_Scroll(std::int64_t value) {
    SliderDragging = true;
    const auto [lo, hi] = std::minmax(HScroll1.min, HScroll1.max);
    HScroll1.value = std::clamp(value, lo, hi);
}

void Player::HScroll1_Change(std::int64_t value) {
    const auto [lo, hi] = std::minmax(HScroll1.min, HScroll1.max);
    HScroll1.value = std::clamp(value, lo, hi);
    SliderDragging = false;
    if (!SliderArmed) return;              // moved by the tick itself
    if (A.MixLatch || B.MixLatch) return;  // a start or mode change not yet settled
    cancelPreparedStart();                 // the mix point moves with the position
    skipOnFailure([&] { current().graph->seek(static_cast<double>(HScroll1.value)); });
}

void Player::Option1_Click() {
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

void Player::Option2_Click() {
    cancelPreparedStart();
    skipOnFailure([&] {
        Mode = PlayMode::AutoNext;
        UnnamedModeText.reset();
        A.MixLatch = true;
        B.MixLatch = true;
        focusList();
    });
}

void Player::Option3_Click() {
    cancelPreparedStart();
    skipOnFailure([&] {
        Mode = PlayMode::Random;
        UnnamedModeText.reset();
        A.MixLatch = true;
        B.MixLatch = true;
        focusList();
    });
}

void Player::selectMode(PlayMode mode) {
    switch (mode) {
        case PlayMode::Single:
            Option1_Click();
            break;
        case PlayMode::AutoNext:
            Option2_Click();
            break;
        case PlayMode::Random:
            Option3_Click();
            break;
        case PlayMode::None:
            break;
    }
}

void Player::setLoop(bool on) {
    LoopOn = on;
    Label4Enabled = !LoopOn;
}

void Player::Check1_MouseUp() {
    focusList();
}

void Player::Label8_Click(int index) {
    switch (index) {
        case 0:
            if (list_.listIndex() < 0 && list_.count() > 0) list_.setListIndex(0);
            list1_DblClick();
            break;
        case 1:
            Command3_Click();
            break;
        case 2:
            Command4_Click();
            break;
        case 3:
            Command2_Click();
            break;
        case 4:
            if (refreshHook) refreshHook();
            break;
        case 5:
            if (optionsHook) optionsHook();
            break;
        default:
            break;
    }
}

void Player::Label7_Click(int index) {
    if (index >= 0 && index <= 2)
        selectMode(static_cast<PlayMode>(index + 1));
    else if (index == 3)
        setLoop(!LoopOn);
}

void Player::pressLamp(int index) {
    if (index < 0 || index > 3) return;  // refresh and options have no lamp
    Label10[static_cast<std::size_t>(index)] = platform::kRed;
}

void Player::releaseLamp(int index) {
    if (index < 0 || index > 3) return;
    Label10[static_cast<std::size_t>(index)] = platform::kGrey;
}

void Player::toggleElapsed() {
    ShowElapsed = !ShowElapsed;
}

void Player::showPlaytime(const QString& text) {
    Label4Enabled = true;
    Label4Text = text;
}

void Player::clearAllPlayed() {
    AllPlayed = false;
}

void Player::showTitle(const QString& title) {
    Label9Text = title;
}

}  // namespace player
