#pragma once
// The settings dialog's logic: the mix timing, the marking of removed files for deletion, the
// ten fast keys and the recent-file rule. It keeps no setting of its own: the boxes mirror the
// main window's variables, read by reference and edited through setters, live at once. "Save"
// writes every main setting to the store; the marking box writes its one key when clicked.
// The window renders the state below and forwards user events to the handlers.
#include <QObject>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>

#include "player/smart_mix.h"

namespace platform {
class Dialogs;
class SettingsStore;
}  // namespace platform

namespace app {

// The main window's variables the dialog reads, how its edits reach them, and how it reaches
// the main window.
struct SettingsBindings {
    const float& MixLength;
    const float& MixStart;
    std::array<QString, 10>& FastKeys;
    const std::int16_t& RecentAfterCount;
    const std::int16_t& RecentMaxAgeDays;
    const bool& RecentRuleEnabled;
    // Read by "Save" only.
    std::function<QString()> storedPlayMode;  // the play mode as the settings store it
    const bool& ShowElapsed;
    const double& TimeColorIndex;
    const bool& LoopOn;
    std::function<QString()> folderOfLister;  // the folder last listed (also in playlist mode)
    // The edits, live at once.
    std::function<void(float)> setMixLength;
    std::function<void(float)> setMixStart;
    std::function<void(std::int16_t)> setRecentAfterCount;
    std::function<void(std::int16_t)> setRecentMaxAgeDays;
    std::function<void(bool)> setRecentRuleEnabled;

    platform::SettingsStore& store;
    std::function<void()> hideMainWindow;
    std::function<void()> showMainWindow;
    // The mix on the music, live at once like the mix timing.
    const player::MixOptions& MixOptions;
    std::function<void(const player::MixOptions&)> setMixOptions;
    // Told when the store cannot keep a value; may be null (then nothing is shown).
    platform::Dialogs* dialogs = nullptr;
};

// The input controls, in tab order.
enum class SettingsControl {
    None,
    Text1,
    Check1,
    Text2,
    Text3,
    Text4,
    Command1,
    Text6,
    Text7,
    Text8,
    Text9,
    Text10,
    Text11,
    Text12,
    Text13,
    Text14,
    Text15,
    Check2,
};

inline constexpr int kEnterKey = 13;

class SettingsDialog : public QObject {
    Q_OBJECT
  public:
    explicit SettingsDialog(SettingsBindings bindings);

    // ---- the controls' state ----
    QString Text1;                        // RecentAfterCount
    QString Text2;                        // RecentMaxAgeDays
    QString Text3;                        // MixLength
    QString Text4;                        // MixStart
    std::array<QString, 10> FastKeyText;  // Text6..Text15: FastKeys(0)..(9)
    int Check1 = 0;                       // "Enable": RecentRuleEnabled
    int Check2 = 0;                       // "Enable -  Mark file for deletion."
    // The mix on the music.
    int SmartMixCheck = 0;  // "Smart mix on the music"
    player::FadeCurve Curve = player::FadeCurve::Db;
    int LoudnessCheck = 0;  // "Match loudness"
    SettingsControl Focus = SettingsControl::None;
    bool Visible = false;

    QString text(SettingsControl c) const;

    // ---- user input, as the window forwards it ----
    // The user typed: the box takes the text and its change handler runs.
    void typeText(SettingsControl c, const QString& t);
    // A check box got this value (0 or 1); its click handler runs when the value changed.
    void setCheck1(int value);
    void setCheck2(int value);
    void setSmartMix(int value);
    void setCurve(player::FadeCurve curve);
    void setLoudness(int value);
    // The focus moved to `c`; the box that had it runs its lost-focus handler.
    void focusTo(SettingsControl c);
    // A key was pressed: the dialog sees it first, then the control that had the focus.
    void keyPress(int keyCode);

    // ---- handlers ----
    void form2aan_Click();  // main window's "Settings": hide the main window, show the dialog
    void Form_Activate();
    void Form_KeyPress(int keyCode);
    void Form_Unload();
    void Text3_KeyPress(int keyCode);
    void Text3_LostFocus();
    void Text4_KeyPress(int keyCode);
    void Text4_LostFocus();
    void Text1_Change();
    void Text2_Change();
    void TextKey_Change(int box);  // Text6_Change .. Text15_Change; box 6..15
    void Check1_Click();
    void Check2_Click();
    void Command1_Click();  // "Save"

  signals:
    // Some state above changed; the window redraws.
    void changed();

  private:
    void setTextFromCode(SettingsControl c, const QString& t);
    QString* box(SettingsControl c);
    void reportStoreFailure(const QString& what);
    void editMixOptions(const std::function<void(player::MixOptions&)>& edit);

    SettingsBindings b_;
};

}  // namespace app
