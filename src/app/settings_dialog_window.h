#pragma once
// The "Settings" window: draws the SettingsDialog's state and forwards typing, clicks, focus
// changes, Enter, activation and the close box to it. Controls carry what they are as object
// names ("mixLengthBox", "mixLengthLabel", "lineUnderMixTiming", ...).
#include <QWidget>
#include <map>

#include "app/settings_dialog.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace app {

class SettingsDialogWindow : public QWidget {
    Q_OBJECT
  public:
    explicit SettingsDialogWindow(SettingsDialog& dialog, QWidget* parent = nullptr);
    // Leaves the application's focus signal first: the base class's destructor moves the focus.
    ~SettingsDialogWindow() override;

    // The widget of an input control, null for None.
    QWidget* control(SettingsControl c) const;
    SettingsDialog& dialog() { return dialog_; }

  protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void build();
    QLineEdit* addTextBox(SettingsControl c, const char* name, int left, int top, int width,
                          int height);
    void refresh();
    void onFocusChanged(QWidget* old, QWidget* now);

    SettingsDialog& dialog_;
    std::map<SettingsControl, QWidget*> controls_;
    void buildMixOnTheMusic();
    QCheckBox* recentRuleCheck_ = nullptr;
    QCheckBox* markForDeletionCheck_ = nullptr;
    QCheckBox* smartMix_ = nullptr;
    QComboBox* curve_ = nullptr;
    QCheckBox* loudness_ = nullptr;
    QCheckBox* beatMix_ = nullptr;
    QCheckBox* gapless_ = nullptr;
    QCheckBox* notify_ = nullptr;
    bool refreshing_ = false;
    // The dialog was opened and has not been the active window since: its activation step is
    // still to run. Coming back from another program does not run it again, so what was typed
    // but not yet checked stays.
    bool activationPending_ = false;
};

}  // namespace app
