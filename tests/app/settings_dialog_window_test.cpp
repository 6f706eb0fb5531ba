/*
 * Drives the settings dialog's logic and its Qt window together, with plain fixture fields
 * standing in for the main window's values. Opening the dialog reads those fields through one
 * callback; typing, clicking or pressing Enter in a widget passes through the window to the
 * dialog, which writes back through setter callbacks or into the fake store. The tests therefore
 * act on widgets found by object name and then look at the fields, the store and the main window's
 * visible flag. Layout and tab order are checked without opening the dialog, while tests of
 * filled-in values must call open() first.
 */
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <array>
#include <cstdint>
#include <vector>

#include "app/settings_dialog.h"
#include "app/settings_dialog_window.h"
#include "tests/fakes/fake_settings_store.h"
#include "tests/text_fit.h"

using app::SettingsControl;

namespace {

// Declaration order matters here: the values and the store come before the dialog that refers to
// them, and the dialog before the window built on it. Destruction runs backwards, so the window
// goes first and no callback outlives the fields it captures through this.
class SettingsDialogWindowTest : public ::testing::Test {
  protected:
    SettingsDialogWindowTest()
        : dialog({[this] {
                      // Builds a fresh copy at each call instead of keeping one, so a test that
                      // changes a field before open() sees the new value in the widgets.
                      app::SettingsValues v;
                      v.main = {"/music/",   PlayMode,       MixLength, MixStart,
                                ShowElapsed, TimeColorIndex, LoopOn};
                      v.fastKeys = FastKeys;
                      v.recentAfterCount = RecentAfterCount;
                      v.recentMaxAgeDays = RecentMaxAgeDays;
                      v.recentRuleEnabled = RecentRuleEnabled;
                      v.mixOptions = Options;
                      return v;
                  },
                  [this](float v) { MixLength = v; }, [this](float v) { MixStart = v; },
                  [this](std::size_t i, const QString& t) { FastKeys[i] = t; },
                  [this](std::int16_t v) { RecentAfterCount = v; },
                  [this](std::int16_t v) { RecentMaxAgeDays = v; },
                  [this](bool on) { RecentRuleEnabled = on; },
                  [this](const player::MixOptions& o) { Options = o; }, store,
                  [this] { mainVisible = false; }, [this] { mainVisible = true; }}),
          window(dialog) {}

    // Searches the whole tree under the window by object name and gives null for an unknown name.
    // The callers' static_casts rely on the name belonging to the expected widget class.
    QWidget* child(const char* name) { return window.findChild<QWidget*>(name); }

    float MixLength = 5, MixStart = 10;
    std::array<QString, 10> FastKeys{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    std::int16_t RecentAfterCount = 5, RecentMaxAgeDays = 30;
    bool RecentRuleEnabled = false;
    // The play mode, elapsed display, loop and time colour are handed to the dialog for reading
    // but have no setter callback, so a change made by the dialog could not reach these fields.
    QString PlayMode = "3";
    bool ShowElapsed = false, LoopOn = false;
    double TimeColorIndex = 2;
    bool mainVisible = true;
    player::MixOptions Options;
    fakes::FakeSettingsStore store;
    app::SettingsDialog dialog;
    app::SettingsDialogWindow window;
};

// A widget that is neither a label nor a button, such as a line edit, gives an empty string, which
// is why the box rows in the layout table expect "" as their caption.
QString captionOf(QWidget* w) {
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
    return {};
}

// Compares fixed geometry, so it needs no open(). For example mixLengthBox at 120, 0 with size 495
// by 285 twips must sit at 8, 0 with 33 by 19 pixels.
TEST_F(SettingsDialogWindowTest, Layout_CaptionsAndPositionsInPixels) {
    // Twips of the design divided by 15.
    struct Row {
        const char* name;
        int left, top, width, height;
        const char* caption;
    } rows[] = {
        {"mixLengthBox", 120, 0, 495, 285, ""},
        {"mixLengthLabel", 720, 0, 2655, 255, "Mix length in seconds"},
        {"mixStartBox", 120, 360, 495, 285, ""},
        {"mixStartLabel", 720, 360, 2655, 375, "Seconds before end to start Mix"},
        {"saveButton", 120, 2160, 855, 255, "Save"},
        {"saveLabel", 1200, 2190, 1815, 195, "Save Settings"},
        {"fastKeyF1Box", 120, 3120, 735, 285, ""},
        {"fastKeyF5Box", 120, 4560, 735, 285, ""},
        {"fastKeyF1Label", 960, 3120, 735, 255, "Key 'F1'"},
        {"fastKeyF4Label", 960, 4200, 735, 255, "Key 'F4"},
        {"fastKeyF5Label", 960, 4560, 735, 255, "Key 'F5'"},
        {"fastKeyF6Box", 1800, 3120, 735, 285, ""},
        {"fastKeyF10Box", 1800, 4560, 735, 285, ""},
        {"fastKeyF6Label", 2640, 3120, 855, 255, "Key 'F6'"},
        {"fastKeyF10Label", 2640, 4560, 855, 255, "Key 'F10'"},
        {"fastKeysHelp", 0, 4920, 3375, 255, "Fast Key's for file select. Selects every file "},
        {"fastKeysHelpEnd", 0, 5160, 3495, 255, "beginning with ...."},
        {"recentAfterLabel", 120, 5640, 375, 255, "After "},
        {"recentAfterCountBox", 600, 5640, 615, 285, ""},
        {"recentNotOlderLabel", 1320, 5640, 2055, 255, "Numbers, play a file not older"},
        {"recentThenLabel", 120, 6000, 375, 255, "then"},
        {"recentMaxAgeBox", 600, 6000, 615, 285, ""},
        {"recentDaysLabel", 1440, 6000, 975, 255, "day's"},
        {"recentRuleCheck", 2520, 6000, 1095, 255, "Enable"},
        {"recentRuleNote", 120, 6360, 3255, 255, "Only working when Random is active"},
    };
    EXPECT_EQ(window.windowTitle(), "Settings");
    // The trace names the row in a failure message. A missing widget ends the whole test, because
    // the checks after it would dereference null.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        QWidget* w = child(r.name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->geometry(), QRect(r.left / 15, r.top / 15, r.width / 15, r.height / 15));
        EXPECT_EQ(captionOf(w), r.caption);
        // Every group is inside the window.
        EXPECT_LE(w->geometry().bottom(), window.height());
    }
    // Lines are checked by top and width alone; their height is left free. A top of 720 becomes
    // pixel row 48, and the width of 3480 becomes 232.
    for (auto [name, top] : {std::pair{"lineUnderMixTiming", 720},
                             {"lineAboveMarking", 1740},
                             {"lineUnderMarking", 2040},
                             {"lineUnderSave", 2520},
                             {"lineAboveRecentRule", 5520}}) {
        auto* line = window.findChild<QFrame*>(name);
        ASSERT_NE(line, nullptr) << name;
        EXPECT_EQ(line->frameShape(), QFrame::HLine);
        EXPECT_EQ(line->geometry().top(), top / 15);
        EXPECT_EQ(line->geometry().width(), 3480 / 15);
    }
    // The marking box: on its design row, tall enough for its whole box, between its lines.
    auto* marking = static_cast<QAbstractButton*>(child("markForDeletionCheck"));
    EXPECT_EQ(captionOf(marking), "Enable -  Mark file for deletion.");
    EXPECT_EQ(marking->x(), 120 / 15);
    EXPECT_EQ(marking->width(), 3255 / 15);
    EXPECT_GE(marking->height(), marking->sizeHint().height()) << "its bottom edge is not cut off";
    // The design centre is (1800 + 97) / 15 = 126 in whole pixels, with one pixel of play for
    // rounding. Together with the two line checks below, the box may cover rows 117 to 135, so it
    // can be at most 19 pixels high. A style whose size hint is taller than that cannot satisfy
    // this test.
    EXPECT_NEAR(marking->geometry().center().y(), (1800 + 195 / 2) / 15, 1);
    EXPECT_GT(marking->y(), 1740 / 15);
    EXPECT_LT(marking->geometry().bottom(), 2040 / 15);
}

// Walks Qt's focus chain once round, starting at the first expected control. A control missing
// from the order, or an additional tab stop, shows up as a name mismatch or as a chain that does
// not end at its start.
TEST_F(SettingsDialogWindowTest, TabOrder_AsDesigned) {
    const char* expected[] = {"recentAfterCountBox", "recentRuleCheck", "recentMaxAgeBox",
                              "mixLengthBox", "mixStartBox", "saveButton", "fastKeyF1Box",
                              "fastKeyF2Box", "fastKeyF3Box", "fastKeyF4Box", "fastKeyF5Box",
                              "fastKeyF6Box", "fastKeyF7Box", "fastKeyF8Box", "fastKeyF9Box",
                              "fastKeyF10Box", "markForDeletionCheck",
                              // the mix on the music, under the classic controls
                              "SmartMix", "BeatMix", "Curve", "Loudness", "Gapless", "Notify"};
    QWidget* w = child("recentAfterCountBox");
    for (const char* name : expected) {
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->objectName(), name);
        // The focus chain also holds labels, lines and other widgets that Tab passes over, so
        // these are skipped by their focus policy. The comparison with the starting box stops the
        // walk after one round even if nothing else accepts Tab.
        do w = w->nextInFocusChain();
        while (w != child("recentAfterCountBox") && !(w->focusPolicy() & Qt::TabFocus));
    }
    EXPECT_EQ(w, child("recentAfterCountBox")) << "the chain closes";
}

TEST_F(SettingsDialogWindowTest, MixOnTheMusic_ControlsShowAndSetTheOptions) {
    // Has to be set before open(), which is when the check boxes take their state from the
    // options. The other options keep their defaults, so Loudness is the one box expected to be
    // ticked.
    Options.loudnessMatch = true;
    dialog.open();
    auto* smart = static_cast<QCheckBox*>(child("SmartMix"));
    auto* curve = static_cast<QComboBox*>(child("Curve"));
    auto* loud = static_cast<QCheckBox*>(child("Loudness"));
    auto* beat = static_cast<QCheckBox*>(child("BeatMix"));
    EXPECT_EQ(beat->text(), "Mix on the beat");
    EXPECT_FALSE(beat->isChecked());
    EXPECT_FALSE(smart->isChecked());
    EXPECT_TRUE(loud->isChecked());
    EXPECT_EQ(curve->currentText(), "dB steps");
    // Clicks 6 pixels from the left edge at half height, where the check indicator is, instead of
    // at the widget's centre, which may lie beyond the end of a short caption.
    QTest::mouseClick(smart, Qt::LeftButton, {}, QPoint(6, smart->height() / 2));
    EXPECT_TRUE(Options.smartMix);
    curve->setCurrentIndex(1);
    // QComboBox sends activated only for a choice made by the user, not for setCurrentIndex, so
    // the test sends the signal itself to stand for that choice.
    emit curve->activated(1);
    EXPECT_EQ(Options.curve, player::FadeCurve::Power);
    QTest::mouseClick(beat, Qt::LeftButton, {}, QPoint(6, beat->height() / 2));
    EXPECT_TRUE(Options.beatMix);
    auto* gapless = static_cast<QCheckBox*>(child("Gapless"));
    auto* notify = static_cast<QCheckBox*>(child("Notify"));
    EXPECT_FALSE(gapless->isChecked());
    QTest::mouseClick(gapless, Qt::LeftButton, {}, QPoint(6, gapless->height() / 2));
    EXPECT_TRUE(Options.gapless);
    QTest::mouseClick(notify, Qt::LeftButton, {}, QPoint(6, notify->height() / 2));
    // Unlike the boxes above, this one is checked in the store and not in Options. The value is
    // there straight after the click, without the Save button.
    EXPECT_EQ(store.values.value({"Blendwave", "Setting", "notify"}), "True");
    // Every control inside the dialog, none under another.
    const std::vector<QWidget*> controls{smart, beat, curve, loud, gapless, notify};
    // geometry() is relative to a widget's parent, so these comparisons hold for controls that are
    // direct children of the window. Each pair is compared in both directions, and a control is
    // not compared with itself.
    for (QWidget* w : controls) {
        EXPECT_TRUE(window.rect().contains(w->geometry())) << w->objectName().toStdString();
        for (QWidget* other : controls) {
            if (other == w) continue;
            EXPECT_FALSE(w->geometry().intersects(other->geometry()));
        }
    }
}

TEST_F(SettingsDialogWindowTest, OpenTypeAndClose_DrivesTheMainWindowsValues) {
    dialog.open();
    ASSERT_TRUE(window.isVisible());
    EXPECT_FALSE(mainVisible);
    auto* mixLength = static_cast<QLineEdit*>(child("mixLengthBox"));
    auto* fastKeyF1 = static_cast<QLineEdit*>(child("fastKeyF1Box"));
    EXPECT_EQ(mixLength->text(), "5");
    EXPECT_EQ(static_cast<QLineEdit*>(child("mixStartBox"))->text(), "10");

    // Typing is live in the main window at once.
    fastKeyF1->selectAll();
    // selectAll() makes the first key replace the old "1", so the field ends as "Ab". Neither
    // Enter nor a change of focus is needed for the callback to run.
    QTest::keyClicks(fastKeyF1, "Ab");
    EXPECT_EQ(FastKeys[0], "Ab");

    // Enter in the mix length box runs its check.
    dialog.focusTo(SettingsControl::MixLengthBox);
    mixLength->selectAll();
    QTest::keyClicks(mixLength, "12");
    QTest::keyClick(mixLength, Qt::Key_Return);
    // The typed 12 comes back as 10 both in the box and in the bound field, and the focus moves on
    // to the rule check box. Checking the box and the field separately catches a correction that
    // reaches just one of them.
    EXPECT_EQ(mixLength->text(), "10");
    EXPECT_EQ(MixLength, 10.0f);
    EXPECT_EQ(dialog.focus, SettingsControl::RecentRuleCheck);

    // Ticking the marking box stores it at once.
    QTest::mouseClick(child("markForDeletionCheck"), Qt::LeftButton);
    EXPECT_EQ(store.values.value({"Blendwave", "Setting", "mark_for_deletion"}), "1");

    // Leaves a picture of the window in the build folder for people to look at; the test itself
    // demands no more than that it can be written.
    const QString png = QStringLiteral(BLENDWAVE_BINARY_DIR "/settings_dialog.png");
    EXPECT_TRUE(window.grab().save(png)) << png.toStdString();

    window.close();  // the close box
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(dialog.visible);
    EXPECT_TRUE(mainVisible);
    // The one save is the marking box. The new fast key and mix length reached the main window's
    // values, but closing without Save stored neither of them.
    EXPECT_EQ(store.saved.size(), 1u);
}

// Filling the boxes belongs to open(), not to window activation: text typed but not yet confirmed
// with Enter must survive a switch to another window.
TEST_F(SettingsDialogWindowTest, BackFromAnotherProgram_KeepsWhatWasTyped) {
    dialog.open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto* mixLength = static_cast<QLineEdit*>(child("mixLengthBox"));
    EXPECT_EQ(mixLength->text(), "5");  // filled when opened
    mixLength->setFocus();
    mixLength->selectAll();
    QTest::keyClicks(mixLength, "7");

    // A second top-level window in the same process plays the other program. Activation is
    // asynchronous, so each switch is waited for before the text is examined.
    QWidget other;  // the user switches to another program and back
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(mixLength->text(), "7");

    // Opened again, it is filled again.
    MixLength = 4;
    window.close();
    dialog.open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(mixLength->text(), "4");
}

// The path "/music/" comes from the values callback and is shown in no box, so Save must write
// what the dialog read from the main window as well as what its widgets hold.
TEST_F(SettingsDialogWindowTest, SaveButton_StoresAndReturnsToTheMainWindow) {
    dialog.open();
    QTest::mouseClick(child("saveButton"), Qt::LeftButton);
    EXPECT_EQ(store.values.value({"Sonodrive", "Path", "path"}), "/music/");
    EXPECT_EQ(store.values.value({"Blendwave", "Setting", "enabl"}), "False");
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(mainVisible);
}

TEST_F(SettingsDialogWindowTest, EveryCaption_FitsItsBoxAndCrossesNoLine) {
    dialog.open();
    const QWidget& shown = window;
    // Reports each misfit as a non-fatal failure, so one run lists them all. The dialog is opened
    // first so that the captions are measured as they are shown.
    for (const std::string& misfit : testing_fit::misfits(shown)) ADD_FAILURE() << misfit;
}

}  // namespace
