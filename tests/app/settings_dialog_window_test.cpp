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

#include "app/settings_dialog.h"
#include "app/settings_dialog_window.h"
#include "tests/fakes/fake_settings_store.h"
#include "tests/text_fit.h"

using app::SettingsControl;

namespace {

class SettingsDialogWindowTest : public ::testing::Test {
  protected:
    SettingsDialogWindowTest()
        : dialog({MixLength,
                  MixStart,
                  FastKeys,
                  RecentAfterCount,
                  RecentMaxAgeDays,
                  RecentRuleEnabled,
                  [this] { return PlayMode; },
                  ShowElapsed,
                  TimeColorIndex,
                  LoopOn,
                  [] { return QString("/music/"); },
                  [this](float v) { MixLength = v; },
                  [this](float v) { MixStart = v; },
                  [this](std::int16_t v) { RecentAfterCount = v; },
                  [this](std::int16_t v) { RecentMaxAgeDays = v; },
                  [this](bool on) { RecentRuleEnabled = on; },
                  store,
                  [this] { mainVisible = false; },
                  [this] { mainVisible = true; },
                  Options,
                  [this](const player::MixOptions& o) { Options = o; }}),
          window(dialog) {}

    QWidget* child(const char* name) { return window.findChild<QWidget*>(name); }

    float MixLength = 5, MixStart = 10;
    std::array<QString, 10> FastKeys{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    std::int16_t RecentAfterCount = 5, RecentMaxAgeDays = 30;
    bool RecentRuleEnabled = false;
    QString PlayMode = "3";
    bool ShowElapsed = false, LoopOn = false;
    double TimeColorIndex = 2;
    bool mainVisible = true;
    player::MixOptions Options;
    fakes::FakeSettingsStore store;
    app::SettingsDialog dialog;
    app::SettingsDialogWindow window;
};

QString captionOf(QWidget* w) {
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
    return {};
}

TEST_F(SettingsDialogWindowTest, Layout_CaptionsAndPositionsInPixels) {
    // Twips of the design divided by 15.
    struct Row {
        const char* name;
        int left, top, width, height;
        const char* caption;
    } rows[] = {
        {"Text3", 120, 0, 495, 285, ""},
        {"Label5", 720, 0, 2655, 255, "Mix length in seconds"},
        {"Text4", 120, 360, 495, 285, ""},
        {"Label6", 720, 360, 2655, 375, "Seconds before end to start Mix"},
        {"Command1", 120, 2160, 855, 255, "Save"},
        {"Label9", 1200, 2190, 1815, 195, "Save Settings"},
        {"Text6", 120, 3120, 735, 285, ""},
        {"Text10", 120, 4560, 735, 285, ""},
        {"Label10", 960, 3120, 735, 255, "Key 'F1'"},
        {"Label13", 960, 4200, 735, 255, "Key 'F4"},
        {"Label14", 960, 4560, 735, 255, "Key 'F5'"},
        {"Text11", 1800, 3120, 735, 285, ""},
        {"Text15", 1800, 4560, 735, 285, ""},
        {"Label15", 2640, 3120, 855, 255, "Key 'F6'"},
        {"Label19", 2640, 4560, 855, 255, "Key 'F10'"},
        {"Label20", 0, 4920, 3375, 255, "Fast Key's for file select. Selects every file "},
        {"Label21", 0, 5160, 3495, 255, "beginning with ...."},
        {"Label1", 120, 5640, 375, 255, "After "},
        {"Text1", 600, 5640, 615, 285, ""},
        {"Label2", 1320, 5640, 2055, 255, "Numbers, play a file not older"},
        {"Label3", 120, 6000, 375, 255, "then"},
        {"Text2", 600, 6000, 615, 285, ""},
        {"Label4", 1440, 6000, 975, 255, "day's"},
        {"Check1", 2520, 6000, 1095, 255, "Enable"},
        {"Label22", 120, 6360, 3255, 255, "Only working when Random is active"},
    };
    EXPECT_EQ(window.windowTitle(), "Settings");
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        QWidget* w = child(r.name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->geometry(), QRect(r.left / 15, r.top / 15, r.width / 15, r.height / 15));
        EXPECT_EQ(captionOf(w), r.caption);
        // Every group is inside the window.
        EXPECT_LE(w->geometry().bottom(), window.height());
    }
    for (auto [name, top] : {std::pair{"Line2", 720},
                             {"Line4", 1740},
                             {"Line5", 2040},
                             {"Line1", 2520},
                             {"Line3", 5520}}) {
        auto* line = window.findChild<QFrame*>(name);
        ASSERT_NE(line, nullptr) << name;
        EXPECT_EQ(line->frameShape(), QFrame::HLine);
        EXPECT_EQ(line->geometry().top(), top / 15);
        EXPECT_EQ(line->geometry().width(), 3480 / 15);
    }
    // The marking box: on its design row, tall enough for its whole box, between its lines.
    auto* check2 = static_cast<QAbstractButton*>(child("Check2"));
    EXPECT_EQ(captionOf(check2), "Enable -  Mark file for deletion.");
    EXPECT_EQ(check2->x(), 120 / 15);
    EXPECT_EQ(check2->width(), 3255 / 15);
    EXPECT_GE(check2->height(), check2->sizeHint().height()) << "its bottom edge is not cut off";
    EXPECT_NEAR(check2->geometry().center().y(), (1800 + 195 / 2) / 15, 1);
    EXPECT_GT(check2->y(), 1740 / 15);
    EXPECT_LT(check2->geometry().bottom(), 2040 / 15);
}

TEST_F(SettingsDialogWindowTest, TabOrder_AsDesigned) {
    const char* expected[] = {"Text1", "Check1", "Text2", "Text3", "Text4", "Command1", "Text6",
                              "Text7", "Text8", "Text9", "Text10", "Text11", "Text12", "Text13",
                              "Text14", "Text15", "Check2",
                              // the mix on the music, under the classic controls
                              "SmartMix", "Curve", "Loudness"};
    QWidget* w = child("Text1");
    for (const char* name : expected) {
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->objectName(), name);
        do w = w->nextInFocusChain();
        while (w != child("Text1") && !(w->focusPolicy() & Qt::TabFocus));
    }
    EXPECT_EQ(w, child("Text1")) << "the chain closes";
}

TEST_F(SettingsDialogWindowTest, MixOnTheMusic_ControlsShowAndSetTheOptions) {
    Options.loudnessMatch = true;
    dialog.form2aan_Click();
    auto* smart = static_cast<QCheckBox*>(child("SmartMix"));
    auto* curve = static_cast<QComboBox*>(child("Curve"));
    auto* loud = static_cast<QCheckBox*>(child("Loudness"));
    EXPECT_FALSE(smart->isChecked());
    EXPECT_TRUE(loud->isChecked());
    EXPECT_EQ(curve->currentText(), "dB steps");
    QTest::mouseClick(smart, Qt::LeftButton, {}, QPoint(6, smart->height() / 2));
    EXPECT_TRUE(Options.smartMix);
    curve->setCurrentIndex(1);
    emit curve->activated(1);
    EXPECT_EQ(Options.curve, player::FadeCurve::Power);
    // Every control inside the dialog, none under another.
    for (QWidget* w :
         {static_cast<QWidget*>(smart), static_cast<QWidget*>(curve), static_cast<QWidget*>(loud)})
        EXPECT_TRUE(window.rect().contains(w->geometry())) << w->objectName().toStdString();
}

TEST_F(SettingsDialogWindowTest, OpenTypeAndClose_DrivesTheMainWindowsValues) {
    dialog.form2aan_Click();
    ASSERT_TRUE(window.isVisible());
    EXPECT_FALSE(mainVisible);
    auto* text3 = static_cast<QLineEdit*>(child("Text3"));
    auto* text6 = static_cast<QLineEdit*>(child("Text6"));
    EXPECT_EQ(text3->text(), "5");
    EXPECT_EQ(static_cast<QLineEdit*>(child("Text4"))->text(), "10");

    // Typing is live in the main window at once.
    text6->selectAll();
    QTest::keyClicks(text6, "Ab");
    EXPECT_EQ(FastKeys[0], "Ab");

    // Enter in the mix length box runs its check.
    dialog.focusTo(SettingsControl::Text3);
    text3->selectAll();
    QTest::keyClicks(text3, "12");
    QTest::keyClick(text3, Qt::Key_Return);
    EXPECT_EQ(text3->text(), "10");
    EXPECT_EQ(MixLength, 10.0f);
    EXPECT_EQ(dialog.Focus, SettingsControl::Check1);

    // Ticking the marking box stores it at once.
    QTest::mouseClick(child("Check2"), Qt::LeftButton);
    EXPECT_EQ(store.values.value({"Blendwave", "Setting", "mark_for_deletion"}), "1");

    const QString png = QStringLiteral(BLENDWAVE_BINARY_DIR "/settings_dialog.png");
    EXPECT_TRUE(window.grab().save(png)) << png.toStdString();

    window.close();  // the close box
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(dialog.Visible);
    EXPECT_TRUE(mainVisible);
    EXPECT_EQ(store.saved.size(), 1u);
}

TEST_F(SettingsDialogWindowTest, BackFromAnotherProgram_KeepsWhatWasTyped) {
    dialog.form2aan_Click();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto* text3 = static_cast<QLineEdit*>(child("Text3"));
    EXPECT_EQ(text3->text(), "5");  // filled when opened
    text3->setFocus();
    text3->selectAll();
    QTest::keyClicks(text3, "7");

    QWidget other;  // the user switches to another program and back
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(text3->text(), "7");

    // Opened again, it is filled again.
    MixLength = 4;
    window.close();
    dialog.form2aan_Click();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(text3->text(), "4");
}

TEST_F(SettingsDialogWindowTest, SaveButton_StoresAndReturnsToTheMainWindow) {
    dialog.form2aan_Click();
    QTest::mouseClick(child("Command1"), Qt::LeftButton);
    EXPECT_EQ(store.values.value({"Sonodrive", "Path", "path"}), "/music/");
    EXPECT_EQ(store.values.value({"Blendwave", "Setting", "enabl"}), "False");
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(mainVisible);
}

TEST_F(SettingsDialogWindowTest, EveryCaption_FitsItsBoxAndCrossesNoLine) {
    dialog.form2aan_Click();
    const QWidget& shown = window;
    for (const std::string& misfit : testing_fit::misfits(shown)) ADD_FAILURE() << misfit;
}

}  // namespace
