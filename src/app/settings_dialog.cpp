/*
 * Runs the settings dialog as plain state plus handlers: an edit changes a field here, reaches the
 * running program through a host setter, and changed() asks the window to redraw. Filling the text
 * boxes goes through the same change handlers as typing, so activate() also hands values back to
 * the host. The mix length and start wait until their box loses the focus or gets Enter, because
 * they are checked against each other. save() stores what the host reports as current, not the
 * texts in the boxes.
 */
#include "app/settings_dialog.h"

#include <cmath>
#include <optional>

#include "platform/dialogs.h"
#include "platform/settings_table.h"
#include "platform/settings_values.h"

namespace app {

namespace settings = platform::settings;

// The host's functions are called without a test for empty, so each must be set, and the store it
// refers to must outlive the dialog.
SettingsDialog::SettingsDialog(SettingsHost host) : h_(std::move(host)) {}

QString* SettingsDialog::box(SettingsControl c) {
    switch (c) {
        case SettingsControl::RecentAfterCountBox:
            return &recentAfterCountText;
        case SettingsControl::RecentMaxAgeBox:
            return &recentMaxAgeText;
        case SettingsControl::MixLengthBox:
            return &mixLengthText;
        case SettingsControl::MixStartBox:
            return &mixStartText;
        default:
            break;
    }
    // Relies on the ten fast key boxes being consecutive in the enum: FastKeyF3Box gives 2, None
    // gives a negative number and MarkForDeletionCheck gives 10, so the last two fall through to
    // null.
    const int n = static_cast<int>(c) - static_cast<int>(SettingsControl::FastKeyF1Box);
    if (n >= 0 && n < static_cast<int>(kFastKeyCount))
        return &fastKeyTexts[static_cast<std::size_t>(n)];
    return nullptr;
}

QString SettingsDialog::text(SettingsControl c) const {
    // The cast only lets this const method share the lookup in box(), which changes nothing
    // itself.
    const QString* p = const_cast<SettingsDialog*>(this)->box(c);
    return p ? *p : QString();
}

// Setting a box's text, from code or by typing, runs its change handler when the text changed.
void SettingsDialog::setTextFromCode(SettingsControl c, const QString& t) {
    QString* p = box(c);
    // An unchanged text stops here, so refilling a box with the value it already shows calls no
    // host setter.
    if (!p || *p == t) return;
    *p = t;
    switch (c) {
        case SettingsControl::RecentAfterCountBox:
            recentAfterCountEdited();
            break;
        case SettingsControl::RecentMaxAgeBox:
            recentMaxAgeEdited();
            break;
        case SettingsControl::MixLengthBox:
        case SettingsControl::MixStartBox:
            break;  // checked when the box is left
        // Only fast key boxes get this far, since box() returned null for every other control not
        // listed above.
        default:
            fastKeyEdited(static_cast<std::size_t>(
                static_cast<int>(c) - static_cast<int>(SettingsControl::FastKeyF1Box)));
    }
    emit changed();
}

void SettingsDialog::typeText(SettingsControl c, const QString& t) {
    setTextFromCode(c, t);
}

void SettingsDialog::setRecentRule(bool on) {
    if (recentRuleOn == on) return;
    recentRuleOn = on;
    recentRuleClicked();
    emit changed();
}

void SettingsDialog::setMarkForDeletion(bool on) {
    if (markForDeletionOn == on) return;
    markForDeletionOn = on;
    markForDeletionClicked();
    emit changed();
}

void SettingsDialog::focusTo(SettingsControl c) {
    if (focus == c) return;
    const SettingsControl old = focus;
    // Set before the check, because checkMixBox emits changed() and the window should then read
    // the new focus.
    focus = c;
    checkMixBox(old);
    emit changed();
}

// Enter anywhere moves the focus to the rule box, which checks a mix box that had it; the mix
// box then checks itself once more, as its own Enter.
void SettingsDialog::keyPress(int keyCode) {
    // Remembered first, since focusTo below overwrites focus.
    const SettingsControl target = focus;
    if (keyCode != kEnterKey) return;
    focusTo(SettingsControl::RecentRuleCheck);
    checkMixBox(target);
}

void SettingsDialog::open() {
    h_.hideMainWindow();
    visible = true;
    emit changed();
    activate();
}

void SettingsDialog::activate() {
    // One snapshot serves the whole fill, so setters that run during it cannot alter the values
    // still to be shown.
    const SettingsValues v = h_.current();
    setTextFromCode(SettingsControl::MixStartBox, platform::writeDecimal(v.main.mixStart));
    setTextFromCode(SettingsControl::MixLengthBox, platform::writeDecimal(v.main.mixLength));
    for (std::size_t i = 0; i < kFastKeyCount; ++i) setTextFromCode(fastKeyBox(i), v.fastKeys[i]);
    setTextFromCode(SettingsControl::RecentAfterCountBox,
                    platform::writeWholeNumber(v.recentAfterCount));
    setTextFromCode(SettingsControl::RecentMaxAgeBox,
                    platform::writeWholeNumber(v.recentMaxAgeDays));
    // If this changes the box, its handler writes the key back and moves the focus to the Save
    // button; the focusTo at the end puts it on the rule box again.
    setMarkForDeletion(settings::read(h_.store, settings::kMarkForDeletion).value_or(false));
    setRecentRule(v.recentRuleEnabled);
    // The mix options and the notification box are assigned directly, so filling them calls no
    // setter, store write or notify hook.
    smartMixOn = v.mixOptions.smartMix;
    curve = v.mixOptions.curve;
    loudnessMatchOn = v.mixOptions.loudnessMatch;
    beatMixOn = v.mixOptions.beatMix;
    gaplessOn = v.mixOptions.gapless;
    notifyOn = settings::read(h_.store, settings::kNotify).value_or(false);
    focusTo(SettingsControl::RecentRuleCheck);
}

void SettingsDialog::setSmartMix(bool on) {
    smartMixOn = on;
    editMixOptions([on](player::MixOptions& o) { o.smartMix = on; });
}

void SettingsDialog::setCurve(player::FadeCurve c) {
    curve = c;
    editMixOptions([c](player::MixOptions& o) { o.curve = c; });
}

void SettingsDialog::setLoudnessMatch(bool on) {
    loudnessMatchOn = on;
    editMixOptions([on](player::MixOptions& o) { o.loudnessMatch = on; });
}

void SettingsDialog::setBeatMix(bool on) {
    beatMixOn = on;
    editMixOptions([on](player::MixOptions& o) { o.beatMix = on; });
}

void SettingsDialog::setGapless(bool on) {
    gaplessOn = on;
    editMixOptions([on](player::MixOptions& o) { o.gapless = on; });
}

void SettingsDialog::setNotify(bool on) {
    notifyOn = on;
    // A failed write is reported but does not stop the hook below, so the choice still takes
    // effect now.
    try {
        settings::write(h_.store, settings::kNotify, on);
    } catch (const platform::SettingsError& e) {
        reportStoreFailure(QString::fromStdString(e.what()));
    }
    if (notifySongChanges_) notifySongChanges_(on);
    emit changed();
}

// Starts from the host's current options and changes one field, so the other mix options keep
// their values.
void SettingsDialog::editMixOptions(const std::function<void(player::MixOptions&)>& edit) {
    player::MixOptions o = h_.current().mixOptions;
    edit(o);
    h_.setMixOptions(o);
    emit changed();
}

void SettingsDialog::close() {
    // A second close does nothing, so the main window is shown once per opening.
    if (!visible) return;
    visible = false;
    // Assigned directly instead of through focusTo, so a mix text still being typed is dropped
    // without being checked or passed to the host.
    focus = SettingsControl::None;
    emit changed();
    h_.showMainWindow();
}

// The length is at most 30 and the start at most 60 seconds, and the length not above the
// start: a box over either bound takes the other box's text. The checks compare whole parts
// (rounded down); the value taken keeps its fraction. A box that holds no number is given the
// main window's current value back.
void SettingsDialog::checkMixBox(SettingsControl c) {
    const bool isLength = c == SettingsControl::MixLengthBox;
    // focusTo passes whichever control lost the focus, so anything but the two mix boxes is
    // ignored here.
    if (!isLength && c != SettingsControl::MixStartBox) return;
    const SettingsControl other =
        isLength ? SettingsControl::MixStartBox : SettingsControl::MixLengthBox;
    const auto length = platform::readNumber(mixLengthText);
    const auto start = platform::readNumber(mixStartText);
    std::optional<float> taken;
    // Both texts must read as numbers; if either does not, taken stays empty and the box just left
    // returns to the host's value.
    if (length && start) {
        const double a = std::floor(*length), b = std::floor(*start);
        const bool overLimit =
            isLength ? a > settings::kMixLength.bounds.max : b > settings::kMixStart.bounds.max;
        // The box being left is the one that gives way: with length 12 and start 8, leaving the
        // length box makes it 8, while leaving the start box makes it 12.
        if (overLimit || a > b) setTextFromCode(c, text(other));
        // Read again from the box, as the line above may have replaced its text.
        taken = platform::readDecimal(text(c));
    }
    if (taken) {
        (isLength ? h_.setMixLength : h_.setMixStart)(*taken);
    } else {
        const MainSettings now = h_.current().main;
        setTextFromCode(c, platform::writeDecimal(isLength ? now.mixLength : now.mixStart));
    }
    emit changed();
}

// A text that is not a whole number in range (an emptied box while retyping) changes nothing;
// the value follows again as soon as the text is valid.
void SettingsDialog::recentAfterCountEdited() {
    if (auto v = platform::readWholeNumber(recentAfterCountText)) h_.setRecentAfterCount(*v);
}

void SettingsDialog::recentMaxAgeEdited() {
    if (auto v = platform::readWholeNumber(recentMaxAgeText)) h_.setRecentMaxAgeDays(*v);
}

void SettingsDialog::fastKeyEdited(std::size_t index) {
    if (index < kFastKeyCount) h_.setFastKey(index, fastKeyTexts[index]);
}

void SettingsDialog::recentRuleClicked() {
    h_.setRecentRuleEnabled(recentRuleOn);
}

void SettingsDialog::markForDeletionClicked() {
    try {
        settings::write(h_.store, settings::kMarkForDeletion, markForDeletionOn);
    } catch (const platform::SettingsError& e) {
        reportStoreFailure(QString::fromStdString(e.what()));
    }
    // Runs whether or not the write succeeded; if a mix box had the focus, this also checks it.
    focusTo(SettingsControl::SaveButton);
}

void SettingsDialog::save() {
    // Read from the host, so a mix text counts here only once focusTo or keyPress has had it
    // checked and taken.
    const SettingsValues v = h_.current();
    // The first write that throws skips the rest, and keys written before it stay stored; a
    // repeated save writes them all again. The deletion mark and the notification choice are
    // missing here because their own handlers store them.
    try {
        auto& s = h_.store;
        saveMainSettings(s, v.main);
        for (std::size_t i = 0; i < kFastKeyCount; ++i)
            settings::write(s, settings::kFastKeys[i], v.fastKeys[i]);
        settings::write(s, settings::kRecentAfterCount, v.recentAfterCount);
        settings::write(s, settings::kRecentMaxAgeDays, v.recentMaxAgeDays);
        settings::write(s, settings::kRecentRuleEnabled, v.recentRuleEnabled);
        settings::write(s, settings::kSmartMix, v.mixOptions.smartMix);
        settings::write(s, settings::kFadeCurve, player::fadeCurveText(v.mixOptions.curve));
        settings::write(s, settings::kLoudnessMatch, v.mixOptions.loudnessMatch);
        settings::write(s, settings::kBeatMix, v.mixOptions.beatMix);
        settings::write(s, settings::kGapless, v.mixOptions.gapless);
    } catch (const platform::SettingsError& e) {
        // The dialog stays open, so the user can try again.
        reportStoreFailure(QString::fromStdString(e.what()));
        return;
    }
    focusTo(SettingsControl::RecentRuleCheck);
    close();
}

void SettingsDialog::reportStoreFailure(const QString& what) {
    if (!h_.dialogs) return;
    h_.dialogs->message(QStringLiteral("The settings could not be saved.\n%1").arg(what),
                        platform::kAppTitle, platform::MessageIcon::Critical);
}

}  // namespace app
