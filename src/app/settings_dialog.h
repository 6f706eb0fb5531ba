#pragma once
// The settings dialog's logic: the mix timing, the marking of removed files for deletion, the
// ten fast keys and the recent-file rule. It keeps no setting of its own: the boxes show the
// main window's current values and its edits go through the host's setters, live at once.
// "Save" writes every main setting to the store; the marking box writes its one key when
// clicked. The window renders the state below and forwards user events to the handlers.
#include <QObject>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>

#include "app/main_settings.h"
#include "player/smart_mix.h"

namespace platform {
class Dialogs;
class SettingsStore;
}  // namespace platform

namespace app {

inline constexpr std::size_t kFastKeyCount = 10;

// What the dialog shows, as the main window has it now.
struct SettingsValues {
    MainSettings main;  // the mix timing; the rest is read by "Save" only
    std::array<QString, kFastKeyCount> fastKeys;
    std::int16_t recentAfterCount = 0;
    std::int16_t recentMaxAgeDays = 0;
    bool recentRuleEnabled = false;
    player::MixOptions mixOptions;
};

// How the dialog reads the main window's values, how its edits reach them, and how it reaches
// the main window.
struct SettingsHost {
    std::function<SettingsValues()> current;
    // The edits, live at once.
    std::function<void(float)> setMixLength;
    std::function<void(float)> setMixStart;
    std::function<void(std::size_t index, const QString& text)> setFastKey;
    std::function<void(std::int16_t)> setRecentAfterCount;
    std::function<void(std::int16_t)> setRecentMaxAgeDays;
    std::function<void(bool)> setRecentRuleEnabled;
    std::function<void(const player::MixOptions&)> setMixOptions;

    platform::SettingsStore& store;
    std::function<void()> hideMainWindow;
    std::function<void()> showMainWindow;
    // Told when the store cannot keep a value; may be null (then nothing is shown).
    platform::Dialogs* dialogs = nullptr;
};

// The input controls, in tab order.
enum class SettingsControl {
    None,
    RecentAfterCountBox,
    RecentRuleCheck,
    RecentMaxAgeBox,
    MixLengthBox,
    MixStartBox,
    SaveButton,
    FastKeyF1Box,  // .. FastKeyF10Box: the boxes of key0..key9
    FastKeyF2Box,
    FastKeyF3Box,
    FastKeyF4Box,
    FastKeyF5Box,
    FastKeyF6Box,
    FastKeyF7Box,
    FastKeyF8Box,
    FastKeyF9Box,
    FastKeyF10Box,
    MarkForDeletionCheck,
};

// The box of fast key `index` (0 for F1).
constexpr SettingsControl fastKeyBox(std::size_t index) {
    return static_cast<SettingsControl>(static_cast<std::size_t>(SettingsControl::FastKeyF1Box) +
                                        index);
}

inline constexpr int kEnterKey = 13;

class SettingsDialog : public QObject {
    Q_OBJECT
  public:
    explicit SettingsDialog(SettingsHost host);
    // Told when the notification box is clicked: songs are shown on the desktop from now on,
    // or no longer.
    void setNotifyHook(std::function<void(bool)> hook) { notifySongChanges_ = std::move(hook); }

    // ---- the controls' state ----
    QString recentAfterCountText;
    QString recentMaxAgeText;
    QString mixLengthText;
    QString mixStartText;
    std::array<QString, kFastKeyCount> fastKeyTexts;  // F1..F10
    bool recentRuleOn = false;                        // "Enable"
    bool markForDeletionOn = false;                   // "Enable -  Mark file for deletion."
    // The mix on the music.
    bool smartMixOn = false;  // "Smart mix on the music"
    player::FadeCurve curve = player::FadeCurve::Db;
    bool loudnessMatchOn = false;  // "Match loudness"
    bool beatMixOn = false;        // "Mix on the beat"
    bool gaplessOn = false;        // "Albums play gapless"
    bool notifyOn = false;         // "Notify on each song change"
    SettingsControl focus = SettingsControl::None;
    bool visible = false;

    QString text(SettingsControl c) const;

    // ---- user input, as the window forwards it ----
    // The user typed: the box takes the text and its change handler runs.
    void typeText(SettingsControl c, const QString& t);
    // A check box got this value; its click handler runs when the value changed.
    void setRecentRule(bool on);
    void setMarkForDeletion(bool on);
    void setSmartMix(bool on);
    void setCurve(player::FadeCurve curve);
    void setLoudnessMatch(bool on);
    void setBeatMix(bool on);
    void setGapless(bool on);
    // Stored at once, as the marking box is, and in effect at once.
    void setNotify(bool on);
    // The focus moved to `c`; a mix box that had it is checked.
    void focusTo(SettingsControl c);
    // A key was pressed: the dialog sees it first, then the control that had the focus.
    void keyPress(int keyCode);

    // ---- handlers ----
    void open();      // main window's "Settings": hide the main window, show the dialog
    void activate();  // fills the boxes from the main window's values
    void close();     // back to the main window, nothing stored
    void save();      // "Save"

  signals:
    // Some state above changed; the window redraws.
    void changed();

  private:
    void setTextFromCode(SettingsControl c, const QString& t);
    QString* box(SettingsControl c);
    // The mix length or start box was left or had Enter: its value is checked and taken.
    void checkMixBox(SettingsControl c);
    void recentAfterCountEdited();
    void recentMaxAgeEdited();
    void fastKeyEdited(std::size_t index);
    void recentRuleClicked();
    void markForDeletionClicked();
    void reportStoreFailure(const QString& what);
    void editMixOptions(const std::function<void(player::MixOptions&)>& edit);

    SettingsHost h_;
    std::function<void(bool)> notifySongChanges_;
};

}  // namespace app
