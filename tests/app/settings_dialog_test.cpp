#include <gtest/gtest.h>
#include <array>
#include <cstdint>

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include "app/settings_bindings.h"
#include "app/settings_dialog.h"
#include "library/file_list.h"
#include "platform/virtual_timers.h"
#include "player/player.h"
#include "shell/main_form_state.h"
#include "tests/fakes/fake_audio_graph.h"
#include "tests/fakes/fake_dialogs.h"
#include "tests/fakes/fake_random.h"
#include "tests/fakes/fake_settings_store.h"

using app::SettingsControl;
using app::SettingsDialog;

namespace {

const QString kMain = "Microsoft Visual Basic AddIns";

// The main window's variables the dialog is bound to.
struct MainWindowVars {
    float MixLength = 5, MixStart = 10;
    std::array<QString, 10> FastKeys{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    std::int16_t RecentAfterCount = 5, RecentMaxAgeDays = 30;
    bool RecentRuleEnabled = false;
    QString PlayMode = "3";
    bool ShowElapsed = false;
    double TimeColorIndex = 2;
    bool LoopOn = true;
    bool visible = true;
    int shown = 0;
    player::MixOptions Options;
};

class SettingsDialogTest : public ::testing::Test {
  protected:
    SettingsDialogTest()
        : dialog({m.MixLength,
                  m.MixStart,
                  m.FastKeys,
                  m.RecentAfterCount,
                  m.RecentMaxAgeDays,
                  m.RecentRuleEnabled,
                  [this] { return m.PlayMode; },
                  m.ShowElapsed,
                  m.TimeColorIndex,
                  m.LoopOn,
                  [this] { return list.folderOfLister; },
                  [this](float v) { m.MixLength = v; },
                  [this](float v) { m.MixStart = v; },
                  [this](std::int16_t v) { m.RecentAfterCount = v; },
                  [this](std::int16_t v) { m.RecentMaxAgeDays = v; },
                  [this](bool on) { m.RecentRuleEnabled = on; },
                  store,
                  [this] { m.visible = false; },
                  [this] {
                      m.visible = true;
                      ++m.shown;
                  },
                  m.Options,
                  [this](const player::MixOptions& o) { m.Options = o; },
                  &dialogs}) {
        list.folderOfLister = "/music/";
    }

    // Types into a box as a user does: focus it, replace its text.
    void type(SettingsControl c, const QString& t) {
        dialog.focusTo(c);
        dialog.typeText(c, t);
    }

    MainWindowVars m;
    library::FileList list;
    fakes::FakeSettingsStore store;
    fakes::FakeDialogs dialogs;
    SettingsDialog dialog;
};

TEST_F(SettingsDialogTest, Open_HidesTheMainWindowAndFillsTheBoxes) {
    m.FastKeys[9] = "zz";
    m.RecentRuleEnabled = true;
    m.MixLength = 2.5f;
    store.values[{"Blendwave", "Setting", "mark_for_deletion"}] = "1";
    dialog.form2aan_Click();
    EXPECT_FALSE(m.visible);
    EXPECT_TRUE(dialog.Visible);
    EXPECT_EQ(dialog.Text3, "2.5");
    EXPECT_EQ(dialog.Text4, "10");
    EXPECT_EQ(dialog.Text1, "5");
    EXPECT_EQ(dialog.Text2, "30");
    EXPECT_EQ(dialog.FastKeyText[0], "0");
    EXPECT_EQ(dialog.FastKeyText[9], "zz");
    EXPECT_EQ(dialog.Check1, 1);
    EXPECT_EQ(dialog.Check2, 1);
    EXPECT_EQ(dialog.Focus, SettingsControl::Check1);
    // Filling the boxes writes back what was read: the main window keeps its values.
    EXPECT_EQ(m.MixLength, 2.5f);
    EXPECT_EQ(m.FastKeys[9], "zz");
    EXPECT_TRUE(m.RecentRuleEnabled);
}

TEST_F(SettingsDialogTest, MixChecks_OnLeavingTheBoxOrEnter) {
    struct Case {
        const char* name;
        float length, start;  // main window before
        SettingsControl box;
        const char* typed;
        const char* shown;  // the box afterwards
        float newLength, newStart;
    } cases[] = {
        {"12 over MixStart 10", 5, 10, SettingsControl::Text3, "12", "10", 10, 10},
        {"40 over the limit 30", 5, 50, SettingsControl::Text3, "40", "50", 50, 50},
        {"2.5 stays", 5, 10, SettingsControl::Text3, "2.5", "2.5", 2.5f, 10},
        {"whole parts equal", 5, 10, SettingsControl::Text3, "10.9", "10.9", 10.9f, 10},
        {"emptied length", 5, 10, SettingsControl::Text3, "", "5", 5, 10},
        {"length not a number", 5, 10, SettingsControl::Text3, "abc", "5", 5, 10},
        {"start 3 under MixLength 5", 5, 10, SettingsControl::Text4, "3", "5", 5, 5},
        {"start 100 over the limit 60", 5, 10, SettingsControl::Text4, "100", "5", 5, 5},
        {"start 60.5 has whole part 60", 5, 10, SettingsControl::Text4, "60.5", "60.5", 5, 60.5f},
        {"emptied start", 5, 10, SettingsControl::Text4, " ", "10", 5, 10},
    };
    for (bool byEnter : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (byEnter ? ", Enter" : ", left"));
            m.MixLength = c.length;
            m.MixStart = c.start;
            dialog.form2aan_Click();
            type(c.box, c.typed);
            if (byEnter)
                dialog.keyPress(app::kEnterKey);
            else
                dialog.focusTo(SettingsControl::Text6);
            EXPECT_EQ(dialog.text(c.box), c.shown);
            EXPECT_EQ(m.MixLength, c.newLength);
            EXPECT_EQ(m.MixStart, c.newStart);
            if (byEnter) {
                EXPECT_EQ(dialog.Focus, SettingsControl::Check1);
            }
            dialog.Form_Unload();
        }
    }
    EXPECT_TRUE(store.saved.empty()) << "the checks store nothing";
}

TEST_F(SettingsDialogTest, LengthOverLimit_TakesTheStartEvenOverItsOwnLimit) {
    m.MixStart = 45;
    dialog.form2aan_Click();
    type(SettingsControl::Text3, "31");
    dialog.focusTo(SettingsControl::Text4);
    EXPECT_EQ(dialog.Text3, "45");
    EXPECT_EQ(m.MixLength, 45.0f);
}

TEST_F(SettingsDialogTest, MarkingBox_StoredAtOnceEvenWithoutSave) {
    dialog.form2aan_Click();
    dialog.setCheck2(1);
    ASSERT_EQ(store.saved.size(), 1u);
    EXPECT_EQ(store.values.value({"Blendwave", "Setting", "mark_for_deletion"}), "1");
    EXPECT_EQ(dialog.Focus, SettingsControl::Command1);
    dialog.Form_Unload();  // the close box
    EXPECT_EQ(store.saved.size(), 1u);
    EXPECT_TRUE(m.visible);
    dialog.form2aan_Click();
    dialog.setCheck2(0);
    EXPECT_EQ(store.values.value({"Blendwave", "Setting", "mark_for_deletion"}), "0");
}

TEST_F(SettingsDialogTest, Save_InPlaylistMode_StoresTheFolderLastListedAndEveryKeyInOrder) {
    list.playlistMode = true;
    list.folder = "";
    list.importedPlaylist = "/lists/p.m3u";
    m.PlayMode = "2";
    m.ShowElapsed = true;
    m.TimeColorIndex = 7.8;
    dialog.form2aan_Click();
    type(SettingsControl::Text3, "2.5");
    type(SettingsControl::Text7, "ab");
    type(SettingsControl::Text1, "12");
    type(SettingsControl::Text2, "-3");
    dialog.setCheck1(1);
    dialog.Command1_Click();

    using S = fakes::FakeSettingsStore::Save;
    std::vector<S> expected = {
        {"Sonodrive", "Path", "path", "/music/"}, {kMain, "Setting", "setting", "2"},
        {kMain, "Setting", "fadelen", "2.5"},     {kMain, "Setting", "fadem", "10"},
        {kMain, "Setting", "ti", "True"},         {kMain, "Setting", "color", "7"},
        {kMain, "Setting", "lo", "True"},
    };
    for (int i = 0; i < 10; ++i)
        expected.push_back({"Blendwave", "Setting", QString("key%1").arg(i),
                            i == 1 ? QString("ab") : QString::number(i)});
    expected.push_back({"Blendwave", "Setting", "frmaant", "12"});
    expected.push_back({"Blendwave", "Setting", "frmday", "-3"});
    expected.push_back({"Blendwave", "Setting", "enabl", "True"});
    expected.push_back({"Blendwave", "Setting", "smartmix", "False"});
    expected.push_back({"Blendwave", "Setting", "curve", "db"});
    expected.push_back({"Blendwave", "Setting", "loudness", "False"});
    ASSERT_EQ(store.saved.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].key.toStdString());
        EXPECT_EQ(store.saved[i].application, expected[i].application);
        EXPECT_EQ(store.saved[i].section, expected[i].section);
        EXPECT_EQ(store.saved[i].key, expected[i].key);
        EXPECT_EQ(store.saved[i].value, expected[i].value);
    }
    EXPECT_FALSE(dialog.Visible);
    EXPECT_TRUE(m.visible);
    EXPECT_EQ(m.shown, 1);
}

TEST_F(SettingsDialogTest, SaveFailing_TellsTheUserAndStaysOpen) {
    store.failSaves = true;
    dialog.form2aan_Click();
    dialog.Command1_Click();
    EXPECT_EQ(dialogs.count("message"), 1);
    EXPECT_TRUE(dialog.Visible);
    EXPECT_FALSE(m.visible);
}

TEST_F(SettingsDialogTest, OpenTwice_ShowsTheValuesTypedTheFirstTime) {
    dialog.form2aan_Click();
    type(SettingsControl::Text3, "7");
    type(SettingsControl::Text4, "20");
    type(SettingsControl::Text15, "mix");
    type(SettingsControl::Text2, "9");
    dialog.setCheck1(1);
    dialog.focusTo(SettingsControl::Check2);
    dialog.Form_Unload();
    EXPECT_TRUE(m.visible);

    dialog.form2aan_Click();
    EXPECT_EQ(dialog.Text3, "7");
    EXPECT_EQ(dialog.Text4, "20");
    EXPECT_EQ(dialog.FastKeyText[9], "mix");
    EXPECT_EQ(dialog.Text2, "9");
    EXPECT_EQ(dialog.Check1, 1);
    EXPECT_EQ(m.FastKeys[9], "mix");
    EXPECT_EQ(m.RecentMaxAgeDays, 9);
    EXPECT_TRUE(store.saved.empty()) << "closed without Save";
}

TEST_F(SettingsDialogTest, RecentBoxes_InvalidTextKeepsTheValueUntilValid) {
    dialog.form2aan_Click();
    struct Step {
        SettingsControl box;
        const char* typed;
        std::int16_t after, days;
    } steps[] = {
        {SettingsControl::Text1, "", 5, 30},    {SettingsControl::Text1, "1", 1, 30},
        {SettingsControl::Text1, "1x", 1, 30},  {SettingsControl::Text1, "40000", 1, 30},
        {SettingsControl::Text1, "12", 12, 30}, {SettingsControl::Text2, "", 12, 30},
        {SettingsControl::Text2, "2.5", 12, 2}, {SettingsControl::Text2, "-7", 12, -7},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.typed);
        type(s.box, s.typed);
        EXPECT_EQ(dialog.text(s.box), s.typed);
        EXPECT_EQ(m.RecentAfterCount, s.after);
        EXPECT_EQ(m.RecentMaxAgeDays, s.days);
    }
}

TEST_F(SettingsDialogTest, EnterAnywhere_MovesTheFocusToTheRuleBox) {
    dialog.form2aan_Click();
    for (SettingsControl c : {SettingsControl::Text6, SettingsControl::Command1,
                              SettingsControl::Check2, SettingsControl::Text1}) {
        dialog.focusTo(c);
        dialog.keyPress(app::kEnterKey);
        EXPECT_EQ(dialog.Focus, SettingsControl::Check1);
    }
    dialog.focusTo(SettingsControl::Text6);
    dialog.keyPress('a');
    EXPECT_EQ(dialog.Focus, SettingsControl::Text6);
}

TEST_F(SettingsDialogTest, UnloadWhenClosed_DoesNothing) {
    dialog.Form_Unload();
    EXPECT_EQ(m.shown, 0);
    dialog.form2aan_Click();
    dialog.Form_Unload();
    dialog.Form_Unload();
    EXPECT_EQ(m.shown, 1);
}

}  // namespace

namespace {

TEST_F(SettingsDialogTest, MixOnTheMusic_LiveAtOnceAndStoredBySave) {
    m.Options.curve = player::FadeCurve::S;
    dialog.form2aan_Click();
    EXPECT_EQ(dialog.SmartMixCheck, 0);
    EXPECT_EQ(dialog.Curve, player::FadeCurve::S);
    dialog.setSmartMix(1);
    dialog.setCurve(player::FadeCurve::Power);
    EXPECT_TRUE(m.Options.smartMix);
    EXPECT_EQ(m.Options.curve, player::FadeCurve::Power);
    EXPECT_FALSE(m.Options.loudnessMatch);
    EXPECT_EQ(store.get("Blendwave", "Setting", "smartmix", "unset"), "unset") << "not before Save";
    dialog.Command1_Click();
    EXPECT_EQ(store.get("Blendwave", "Setting", "smartmix", ""), "True");
    EXPECT_EQ(store.get("Blendwave", "Setting", "curve", ""), "power");
    EXPECT_EQ(store.get("Blendwave", "Setting", "loudness", ""), "False");
}

// The dialog bound to a real player, over a folder with a file changed 10 days ago.
struct WiredToThePlayer : ::testing::Test {
    WiredToThePlayer() {
        time.setClock(12 * 3600.0,
                      static_cast<int>(QDate(1899, 12, 30).daysTo(QDate::currentDate())));
        QFile f(dir.filePath("new.mp3"));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.flush();
        EXPECT_TRUE(f.setFileTime(QDateTime::currentDateTime().addDays(-10),
                                  QFileDevice::FileModificationTime));
        list.folder = dir.path() + "/";
        list.setEntries({"new.mp3"});
        player.listRefilled();
    }
    QTemporaryDir dir;
    platform::VirtualTime time;
    fakes::FakeAudioGraphFactory graphs{time};
    fakes::FakeRandom random{{0.5}};
    fakes::FakeDialogs dialogs;
    fakes::FakeSettingsStore store;
    library::FileList list;
    player::Player player{list, graphs, random, dialogs, time};
    shell::MainFormState display;
    SettingsDialog dialog{app::bindSettings(
        player, display, list, store, [] {}, [] {}, &dialogs)};
};

TEST_F(WiredToThePlayer, RecentRuleSwitchedOnOrItsAgeChanged_TakesEffectAtOnce) {
    dialog.Form_Activate();
    ASSERT_FALSE(player.state().RecentFilesExist);
    dialog.setCheck1(1);  // "Enable": the list is scanned now, not at its next refill
    EXPECT_TRUE(player.state().RecentRuleEnabled);
    EXPECT_TRUE(player.state().RecentFilesExist);
    EXPECT_TRUE(list.recent(0));
    dialog.focusTo(SettingsControl::Text2);
    dialog.typeText(SettingsControl::Text2, "5");  // a file 10 days old is no longer recent
    EXPECT_EQ(player.state().RecentMaxAgeDays, 5);
    EXPECT_FALSE(player.state().RecentFilesExist);
    EXPECT_FALSE(list.recent(0));
    dialog.setCheck1(0);
    EXPECT_FALSE(player.state().RecentRuleEnabled);
}

}  // namespace
