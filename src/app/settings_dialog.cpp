#include "app/settings_dialog.h"

#include <cmath>
#include <optional>

#include "app/main_settings.h"
#include "platform/dialogs.h"
#include "platform/settings_table.h"
#include "platform/settings_values.h"

namespace app {

namespace settings = platform::settings;

namespace {

constexpr double kMixLengthLimit = settings::kMixLength.bounds.max;
constexpr double kMixStartLimit = settings::kMixStart.bounds.max;

}  // namespace

SettingsDialog::SettingsDialog(SettingsBindings bindings) : b_(std::move(bindings)) {}

QString* SettingsDialog::box(SettingsControl c) {
    switch (c) {
        case SettingsControl::Text1:
            return &Text1;
        case SettingsControl::Text2:
            return &Text2;
        case SettingsControl::Text3:
            return &Text3;
        case SettingsControl::Text4:
            return &Text4;
        default:
            break;
    }
    const int n = static_cast<int>(c) - static_cast<int>(SettingsControl::Text6);
    if (n >= 0 && n < 10) return &FastKeyText[static_cast<std::size_t>(n)];
    return nullptr;
}

QString SettingsDialog::text(SettingsControl c) const {
    const QString* p = const_cast<SettingsDialog*>(this)->box(c);
    return p ? *p : QString();
}

// Setting a box's text, from code or by typing, runs its change handler when the text changed.
void SettingsDialog::setTextFromCode(SettingsControl c, const QString& t) {
    QString* p = box(c);
    if (!p || *p == t) return;
    *p = t;
    switch (c) {
        case SettingsControl::Text1:
            Text1_Change();
            break;
        case SettingsControl::Text2:
            Text2_Change();
            break;
        case SettingsControl::Text3:
        case SettingsControl::Text4:
            break;  // checked when the box is left
        default:
            TextKey_Change(6 + static_cast<int>(c) - static_cast<int>(SettingsControl::Text6));
    }
    emit changed();
}

void SettingsDialog::typeText(SettingsControl c, const QString& t) {
    setTextFromCode(c, t);
}

void SettingsDialog::setCheck1(int value) {
    if (Check1 == value) return;
    Check1 = value;
    Check1_Click();
    emit changed();
}

void SettingsDialog::setCheck2(int value) {
    if (Check2 == value) return;
    Check2 = value;
    Check2_Click();
    emit changed();
}

void SettingsDialog::focusTo(SettingsControl c) {
    if (Focus == c) return;
    const SettingsControl old = Focus;
    Focus = c;
    if (old == SettingsControl::Text3) Text3_LostFocus();
    if (old == SettingsControl::Text4) Text4_LostFocus();
    emit changed();
}

void SettingsDialog::keyPress(int keyCode) {
    const SettingsControl target = Focus;
    Form_KeyPress(keyCode);
    if (target == SettingsControl::Text3) Text3_KeyPress(keyCode);
    if (target == SettingsControl::Text4) Text4_KeyPress(keyCode);
}

void SettingsDialog::form2aan_Click() {
    b_.hideMainWindow();
    Visible = true;
    emit changed();
    Form_Activate();
}

void SettingsDialog::Form_Activate() {
    setTextFromCode(SettingsControl::Text4, platform::writeDecimal(b_.MixStart));
    setTextFromCode(SettingsControl::Text3, platform::writeDecimal(b_.MixLength));
    for (int i = 0; i < 10; ++i)
        setTextFromCode(static_cast<SettingsControl>(static_cast<int>(SettingsControl::Text6) + i),
                        b_.FastKeys[static_cast<std::size_t>(i)]);
    setTextFromCode(SettingsControl::Text1, platform::writeWholeNumber(b_.RecentAfterCount));
    setTextFromCode(SettingsControl::Text2, platform::writeWholeNumber(b_.RecentMaxAgeDays));
    const auto marking = settings::read(b_.store, settings::kMarkForDeletion);
    setCheck2(marking.value_or(false) ? 1 : 0);
    setCheck1(b_.RecentRuleEnabled ? 1 : 0);
    SmartMixCheck = b_.MixOptions.smartMix ? 1 : 0;
    Curve = b_.MixOptions.curve;
    LoudnessCheck = b_.MixOptions.loudnessMatch ? 1 : 0;
    focusTo(SettingsControl::Check1);
}

void SettingsDialog::setSmartMix(int value) {
    SmartMixCheck = value ? 1 : 0;
    editMixOptions([this](player::MixOptions& o) { o.smartMix = SmartMixCheck == 1; });
}

void SettingsDialog::setCurve(player::FadeCurve curve) {
    Curve = curve;
    editMixOptions([curve](player::MixOptions& o) { o.curve = curve; });
}

void SettingsDialog::setLoudness(int value) {
    LoudnessCheck = value ? 1 : 0;
    editMixOptions([this](player::MixOptions& o) { o.loudnessMatch = LoudnessCheck == 1; });
}

void SettingsDialog::editMixOptions(const std::function<void(player::MixOptions&)>& edit) {
    player::MixOptions o = b_.MixOptions;
    edit(o);
    b_.setMixOptions(o);
    emit changed();
}

void SettingsDialog::Form_KeyPress(int keyCode) {
    if (keyCode == kEnterKey) focusTo(SettingsControl::Check1);
}

void SettingsDialog::Form_Unload() {
    if (!Visible) return;
    Visible = false;
    Focus = SettingsControl::None;
    emit changed();
    b_.showMainWindow();
}

void SettingsDialog::Text3_KeyPress(int keyCode) {
    if (keyCode == kEnterKey) Text3_LostFocus();
}

void SettingsDialog::Text4_KeyPress(int keyCode) {
    if (keyCode == kEnterKey) Text4_LostFocus();
}

// The checks compare whole parts (rounded down); the value taken keeps its fraction. A box that
// holds no number is given the main window's current value back.
void SettingsDialog::Text3_LostFocus() {
    const auto length = platform::readNumber(Text3);
    const auto start = platform::readNumber(Text4);
    std::optional<float> taken;
    if (length && start) {
        const double a = std::floor(*length), b = std::floor(*start);
        if (a > kMixLengthLimit || a > b) setTextFromCode(SettingsControl::Text3, Text4);
        taken = platform::readDecimal(Text3);
    }
    if (taken)
        b_.setMixLength(*taken);
    else
        setTextFromCode(SettingsControl::Text3, platform::writeDecimal(b_.MixLength));
    emit changed();
}

void SettingsDialog::Text4_LostFocus() {
    const auto start = platform::readNumber(Text4);
    const auto length = platform::readNumber(Text3);
    std::optional<float> taken;
    if (length && start) {
        const double b = std::floor(*start), a = std::floor(*length);
        if (b > kMixStartLimit || a > b) setTextFromCode(SettingsControl::Text4, Text3);
        taken = platform::readDecimal(Text4);
    }
    if (taken)
        b_.setMixStart(*taken);
    else
        setTextFromCode(SettingsControl::Text4, platform::writeDecimal(b_.MixStart));
    emit changed();
}

// A text that is not a whole number in range (an emptied box while retyping) changes nothing;
// the value follows again as soon as the text is valid.
void SettingsDialog::Text1_Change() {
    if (auto v = platform::readWholeNumber(Text1)) b_.setRecentAfterCount(*v);
}

void SettingsDialog::Text2_Change() {
    if (auto v = platform::readWholeNumber(Text2)) b_.setRecentMaxAgeDays(*v);
}

void SettingsDialog::TextKey_Change(int box) {
    const int i = box - 6;
    if (i < 0 || i >= 10) return;
    b_.FastKeys[static_cast<std::size_t>(i)] = FastKeyText[static_cast<std::size_t>(i)];
}

void SettingsDialog::Check1_Click() {
    b_.setRecentRuleEnabled(Check1 == 1);
}

void SettingsDialog::Check2_Click() {
    try {
        settings::write(b_.store, settings::kMarkForDeletion, Check2 == 1);
    } catch (const platform::SettingsError& e) {
        reportStoreFailure(QString::fromStdString(e.what()));
    }
    focusTo(SettingsControl::Command1);
}

void SettingsDialog::Command1_Click() {
    try {
        auto& s = b_.store;
        saveMainSettings(s, {b_.folderOfLister(), b_.storedPlayMode(), b_.MixLength, b_.MixStart,
                             b_.ShowElapsed, b_.TimeColorIndex, b_.LoopOn});
        for (std::size_t i = 0; i < settings::kFastKeys.size(); ++i)
            settings::write(s, settings::kFastKeys[i], b_.FastKeys[i]);
        settings::write(s, settings::kRecentAfterCount, b_.RecentAfterCount);
        settings::write(s, settings::kRecentMaxAgeDays, b_.RecentMaxAgeDays);
        settings::write(s, settings::kRecentRuleEnabled, b_.RecentRuleEnabled);
        settings::write(s, settings::kSmartMix, b_.MixOptions.smartMix);
        settings::write(s, settings::kFadeCurve, player::fadeCurveText(b_.MixOptions.curve));
        settings::write(s, settings::kLoudnessMatch, b_.MixOptions.loudnessMatch);
    } catch (const platform::SettingsError& e) {
        // The dialog stays open, so the user can try again.
        reportStoreFailure(QString::fromStdString(e.what()));
        return;
    }
    focusTo(SettingsControl::Check1);
    Form_Unload();
}

void SettingsDialog::reportStoreFailure(const QString& what) {
    if (!b_.dialogs) return;
    b_.dialogs->message(QStringLiteral("The settings could not be saved.\n%1").arg(what),
                        platform::kAppTitle, platform::MessageIcon::Critical);
}

}  // namespace app
