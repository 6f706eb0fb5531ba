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
        if (recording && recording->CaptureOK() && recording->writingtofile())
            recording->finishFromStop();
    });
}

void Player::Command3_Click() {
    focusList();
    speelvolgendeknop();
}

void Player::speelvolgendeknop() {
    NextRequested = true;
    if (AllPlayed) {
        AllPlayed = false;
        list_.ClearPlayedFlags();
    }
    if (Paused) {
        Paused = false;
        Command4Caption = kPauseCaption;
    }
    SuppressAdvance = false;
    PlayNextSong();
}

void Player::Command4_Click() {
    try {
        focusList();
        if (Paused) {
            Command4Caption = kPauseCaption;
            Command1_Click();
            Paused = false;
            Label10[2] = platform::kGrey;
        } else {
            current().graph->Pause();
            Paused = true;
            Label10[2] = platform::kYellow;
            Command4Caption = kResumeCaption;
        }
    } catch (...) {
    }
}

void Player::HScroll1_Scroll() {
    SliderDragging = true;
}

void Player::HScroll1_Change(std::int64_t value) {
    const auto [lo, hi] = std::minmax(HScroll1.min, HScroll1.max);
    HScroll1.value = std::clamp(value, lo, hi);
    SliderDragging = false;
    if (!SliderArmed) return;              // moved by the tick itself
    if (A.MixLatch || B.MixLatch) return;  // a start or mode change not yet settled
    skipOnFailure(
        [&] { current().graph->put_CurrentPosition(static_cast<double>(HScroll1.value)); });
}

void Player::Option1_Click() {
    try {
        SelectedOption = 1;
        PlayMode = QStringLiteral("1");
        setSliderMax(toWhole(current().Duration));  // Single plays to the very end
        NextRequested = false;
        SuppressAdvance = false;
        focusList();
    } catch (...) {
    }
}

void Player::Option2_Click() {
    try {
        SelectedOption = 2;
        PlayMode = QStringLiteral("2");
        A.MixLatch = true;
        B.MixLatch = true;
        focusList();
    } catch (...) {
    }
}

void Player::Option3_Click() {
    try {
        SelectedOption = 3;
        PlayMode = QStringLiteral("3");
        A.MixLatch = true;
        B.MixLatch = true;
        focusList();
    } catch (...) {
    }
}

void Player::selectOption(int n) {
    switch (n) {
        case 1:
            Option1_Click();
            break;
        case 2:
            Option2_Click();
            break;
        case 3:
            Option3_Click();
            break;
        default:
            break;
    }
}

void Player::Check1_Click() {
    LoopOn = Check1Value == 1;
    Label4Enabled = !LoopOn;
}

void Player::setCheck1(int value) {
    Check1Value = value;
    Check1_Click();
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
        selectOption(index + 1);
    else if (index == 3)
        setCheck1(Check1Value == 1 ? 0 : 1);
}

}  // namespace player
