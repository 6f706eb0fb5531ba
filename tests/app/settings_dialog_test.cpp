/*
 * Drives the settings dialog without a real window: tests type into boxes, move the focus and
 * press keys through its methods, then check three places, namely the dialog's own texts, the main
 * window's values and the fake store. The dialog reaches the main window through a set of
 * callbacks, so an edit can take effect there before anything is stored. Most tests put plain
 * variables behind those callbacks. The last fixture puts a real player there, to show that a
 * changed rule acts on the file list at once. In both fixtures the dialog is declared after
 * everything its callbacks use.
 */
#include <gtest/gtest.h>
#include <array>
#include <cstdint>
#include <vector>

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include "app/settings_bindings.h"
#include "app/settings_dialog.h"
#include "library/file_list.h"
#include "platform/settings_table.h"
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

// The application name under which Save files the main window's values. The folder path goes under
// "Sonodrive" and the dialog's own options under "Blendwave", so the expected saves below span
// three names.
const QString kMain = "Microsoft Visual Basic AddIns";

// The main window's variables the dialog shows and edits.
struct MainWindowVars {
    // The starting pair satisfies the mix checks (length not over start), so a test that leaves
    // both alone sees no correction.
    float MixLength = 5, MixStart = 10;
    std::array<QString, 10> FastKeys{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    std::int16_t RecentAfterCount = 5, RecentMaxAgeDays = 30;
    bool RecentRuleEnabled = false;
    QString PlayMode = "3";
    bool ShowElapsed = false;
    // Fractional on purpose: the Save test sets 7.8 and expects "7" in the store, which rounding
    // to the nearest would turn into "8".
    double TimeColorIndex = 2;
    bool LoopOn = true;
    bool visible = true;
    // Counts calls of the show callback. The flag above can't tell one call from two, and the
    // tests of closing need that difference.
    int shown = 0;
    player::MixOptions Options;
};

class SettingsDialogTest : public ::testing::Test {
  protected:
    // The callbacks are given by position, and several neighbours share a signature (the two float
    // setters, the two 16-bit ones), so swapping two of them would still compile. They capture
    // `this` and look at `m` only when called, which is why a test may change `m` after
    // construction and before open().
    SettingsDialogTest()
        : dialog({[this] {
                      app::SettingsValues v;
                      // Also filled by position. The folder handed over is `folderOfLister`, not
                      // `list.folder`; the Save test in playlist mode depends on the two being
                      // different.
                      v.main = {list.folderOfLister, m.PlayMode,       m.MixLength, m.MixStart,
                                m.ShowElapsed,       m.TimeColorIndex, m.LoopOn};
                      v.fastKeys = m.FastKeys;
                      v.recentAfterCount = m.RecentAfterCount;
                      v.recentMaxAgeDays = m.RecentMaxAgeDays;
                      v.recentRuleEnabled = m.RecentRuleEnabled;
                      v.mixOptions = m.Options;
                      return v;
                  },
                  [this](float v) { m.MixLength = v; }, [this](float v) { m.MixStart = v; },
                  [this](std::size_t i, const QString& t) { m.FastKeys[i] = t; },
                  [this](std::int16_t v) { m.RecentAfterCount = v; },
                  [this](std::int16_t v) { m.RecentMaxAgeDays = v; },
                  [this](bool on) { m.RecentRuleEnabled = on; },
                  [this](const player::MixOptions& o) { m.Options = o; }, store,
                  [this] { m.visible = false; },
                  [this] {
                      m.visible = true;
                      ++m.shown;
                  },
                  &dialogs}) {
        // Setting this after the dialog is built is early enough, because the values are fetched
        // through the callback and not in the constructor.
        list.folderOfLister = "/music/";
    }

    // Types into a box as a user does: focus it, replace its text.
    void type(SettingsControl c, const QString& t) {
        // Moving the focus first also leaves the box typed into before, and leaving a mix box runs
        // its check. Two type() calls in a row therefore check the first box before the second
        // gets its text.
        dialog.focusTo(c);
        dialog.typeText(c, t);
    }

    MainWindowVars m;
    library::FileList list;
    fakes::FakeSettingsStore store;
    fakes::FakeDialogs dialogs;
    // Must stay the last member: it is given references and pointers to the members above, so it
    // has to be built after them and destroyed before them.
    SettingsDialog dialog;
};

TEST_F(SettingsDialogTest, Open_HidesTheMainWindowAndFillsTheBoxes) {
    m.FastKeys[9] = "zz";
    m.RecentRuleEnabled = true;
    m.MixLength = 2.5f;
    // This option isn't among the values the callback delivers; the dialog takes it from the
    // store. It is written as "1" or "0", where the other switches use "True" and "False".
    store.values[{"Blendwave", "Setting", "mark_for_deletion"}] = "1";
    dialog.open();
    EXPECT_FALSE(m.visible);
    EXPECT_TRUE(dialog.visible);
    EXPECT_EQ(dialog.mixLengthText, "2.5");
    EXPECT_EQ(dialog.mixStartText, "10");
    EXPECT_EQ(dialog.recentAfterCountText, "5");
    EXPECT_EQ(dialog.recentMaxAgeText, "30");
    EXPECT_EQ(dialog.fastKeyTexts[0], "0");
    EXPECT_EQ(dialog.fastKeyTexts[9], "zz");
    EXPECT_TRUE(dialog.recentRuleOn);
    EXPECT_TRUE(dialog.markForDeletionOn);
    EXPECT_EQ(dialog.focus, SettingsControl::RecentRuleCheck);
    // Filling the boxes writes back what was read: the main window keeps its values.
    EXPECT_EQ(m.MixLength, 2.5f);
    EXPECT_EQ(m.FastKeys[9], "zz");
    EXPECT_TRUE(m.RecentRuleEnabled);
}

// A length whose whole part is over the start's, or over 30, becomes the start. A start whose
// whole part is under the length's, or over 60, becomes the length. So 10.9 against a start of 10
// stays, since 10 is not over 10, while 12 becomes 10. Text that is empty or no number brings back
// the value from before. The row with 40 uses a start of 50 so that only the limit of 30 can
// trigger.
TEST_F(SettingsDialogTest, MixChecks_OnLeavingTheBoxOrEnter) {
    struct Case {
        const char* name;
        float length, start;  // main window before
        SettingsControl box;
        const char* typed;
        const char* shown;  // the box afterwards
        float newLength, newStart;
    } cases[] = {
        {"12 over MixStart 10", 5, 10, SettingsControl::MixLengthBox, "12", "10", 10, 10},
        {"40 over the limit 30", 5, 50, SettingsControl::MixLengthBox, "40", "50", 50, 50},
        {"2.5 stays", 5, 10, SettingsControl::MixLengthBox, "2.5", "2.5", 2.5f, 10},
        {"whole parts equal", 5, 10, SettingsControl::MixLengthBox, "10.9", "10.9", 10.9f, 10},
        {"emptied length", 5, 10, SettingsControl::MixLengthBox, "", "5", 5, 10},
        {"length not a number", 5, 10, SettingsControl::MixLengthBox, "abc", "5", 5, 10},
        {"start 3 under MixLength 5", 5, 10, SettingsControl::MixStartBox, "3", "5", 5, 5},
        {"start 100 over the limit 60", 5, 10, SettingsControl::MixStartBox, "100", "5", 5, 5},
        {"start 60.5 has whole part 60", 5, 10, SettingsControl::MixStartBox, "60.5", "60.5", 5,
         60.5f},
        {"emptied start", 5, 10, SettingsControl::MixStartBox, " ", "10", 5, 10},
    };
    // The whole table runs twice, since Enter and leaving the box must give the same correction.
    // Enter has the extra effect of moving the focus to the rule box.
    for (bool byEnter : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (byEnter ? ", Enter" : ", left"));
            // Set before open(), which fills the boxes from these values; each row thus starts
            // fresh, whatever the row before left behind.
            m.MixLength = c.length;
            m.MixStart = c.start;
            dialog.open();
            type(c.box, c.typed);
            if (byEnter)
                dialog.keyPress(app::kEnterKey);
            else
                dialog.focusTo(SettingsControl::FastKeyF1Box);
            EXPECT_EQ(dialog.text(c.box), c.shown);
            EXPECT_EQ(m.MixLength, c.newLength);
            EXPECT_EQ(m.MixStart, c.newStart);
            if (byEnter) {
                EXPECT_EQ(dialog.focus, SettingsControl::RecentRuleCheck);
            }
            dialog.close();
        }
    }
    EXPECT_TRUE(store.saved.empty()) << "the checks store nothing";
}

TEST_F(SettingsDialogTest, LengthOverLimit_TakesTheStartEvenOverItsOwnLimit) {
    m.MixStart = 45;
    dialog.open();
    // 31 is below the start of 45, so only the limit of 30 rejects it. The start is then taken as
    // it is, without a second check against 30, and the length ends at 45.
    type(SettingsControl::MixLengthBox, "31");
    dialog.focusTo(SettingsControl::MixStartBox);
    EXPECT_EQ(dialog.mixLengthText, "45");
    EXPECT_EQ(m.MixLength, 45.0f);
}

TEST_F(SettingsDialogTest, MarkingBox_StoredAtOnceEvenWithoutSave) {
    dialog.open();
    dialog.setMarkForDeletion(true);
    // Exactly one write, made by the box itself. The same count after close() shows that closing
    // adds none.
    ASSERT_EQ(store.saved.size(), 1u);
    EXPECT_EQ(store.values.value({"Blendwave", "Setting", "mark_for_deletion"}), "1");
    EXPECT_EQ(dialog.focus, SettingsControl::SaveButton);
    dialog.close();  // the close box
    EXPECT_EQ(store.saved.size(), 1u);
    EXPECT_TRUE(m.visible);
    dialog.open();
    dialog.setMarkForDeletion(false);
    EXPECT_EQ(store.values.value({"Blendwave", "Setting", "mark_for_deletion"}), "0");
}

TEST_F(SettingsDialogTest, Save_InPlaylistMode_StoresTheFolderLastListedAndEveryKeyInOrder) {
    // In playlist mode `list.folder` is empty, so a Save that used it would store an empty path.
    // The first expected entry, "/music/", can only come from `folderOfLister`.
    list.playlistMode = true;
    list.folder = "";
    list.importedPlaylist = "/lists/p.m3u";
    m.PlayMode = "2";
    m.ShowElapsed = true;
    m.TimeColorIndex = 7.8;
    dialog.open();
    type(SettingsControl::MixLengthBox, "2.5");
    type(SettingsControl::FastKeyF2Box, "ab");
    type(SettingsControl::RecentAfterCountBox, "12");
    // A negative age is accepted as typed and stored as "-3"; the box has no lower limit at zero.
    type(SettingsControl::RecentMaxAgeBox, "-3");
    dialog.setRecentRule(true);
    dialog.save();

    using S = fakes::FakeSettingsStore::Save;
    // The comparison is by position, so the order of writes is part of what is tested. It comes to
    // 25 entries: 7 here, 10 fast keys and 8 options of the dialog.
    std::vector<S> expected = {
        {"Sonodrive", "Path", "path", "/music/"}, {kMain, "Setting", "setting", "2"},
        {kMain, "Setting", "fadelen", "2.5"},     {kMain, "Setting", "fadem", "10"},
        {kMain, "Setting", "ti", "True"},         {kMain, "Setting", "color", "7"},
        {kMain, "Setting", "lo", "True"},
    };
    // Keys count from 0 while the boxes count from F1, so the text typed into the F2 box is stored
    // as "key1".
    for (int i = 0; i < 10; ++i)
        expected.push_back({"Blendwave", "Setting", QString("key%1").arg(i),
                            i == 1 ? QString("ab") : QString::number(i)});
    expected.push_back({"Blendwave", "Setting", "frmaant", "12"});
    expected.push_back({"Blendwave", "Setting", "frmday", "-3"});
    expected.push_back({"Blendwave", "Setting", "enabl", "True"});
    // This and the four entries after it are the mix options the test never touched, so they show
    // the defaults, with "db" as the curve. Changing a default in `MixOptions` changes these
    // lines.
    expected.push_back({"Blendwave", "Setting", "smartmix", "False"});
    expected.push_back({"Blendwave", "Setting", "curve", "db"});
    expected.push_back({"Blendwave", "Setting", "loudness", "False"});
    expected.push_back({"Blendwave", "Setting", "beatmix", "False"});
    expected.push_back({"Blendwave", "Setting", "gapless", "False"});
    // Has to stop the test on a mismatch, because the loop below indexes `store.saved` up to the
    // expected size.
    ASSERT_EQ(store.saved.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].key.toStdString());
        EXPECT_EQ(store.saved[i].application, expected[i].application);
        EXPECT_EQ(store.saved[i].section, expected[i].section);
        EXPECT_EQ(store.saved[i].key, expected[i].key);
        EXPECT_EQ(store.saved[i].value, expected[i].value);
    }
    EXPECT_FALSE(dialog.visible);
    EXPECT_TRUE(m.visible);
    EXPECT_EQ(m.shown, 1);
}

TEST_F(SettingsDialogTest, SaveFailing_TellsTheUserAndStaysOpen) {
    store.failSaves = true;
    dialog.open();
    dialog.save();
    // One message for the whole Save, not one for each value that could not be written.
    EXPECT_EQ(dialogs.count("message"), 1);
    EXPECT_TRUE(dialog.visible);
    EXPECT_FALSE(m.visible);
}

// Nothing is saved here, so the second open() can only get the typed values from the main window's
// variables, where the edits went directly. Both mix values pass their checks: 7 is not over 10,
// and 20 is not under 7.
TEST_F(SettingsDialogTest, OpenTwice_ShowsTheValuesTypedTheFirstTime) {
    dialog.open();
    type(SettingsControl::MixLengthBox, "7");
    type(SettingsControl::MixStartBox, "20");
    type(SettingsControl::FastKeyF10Box, "mix");
    type(SettingsControl::RecentMaxAgeBox, "9");
    dialog.setRecentRule(true);
    // Takes the focus out of the last box typed into before closing.
    dialog.focusTo(SettingsControl::MarkForDeletionCheck);
    dialog.close();
    EXPECT_TRUE(m.visible);

    dialog.open();
    EXPECT_EQ(dialog.mixLengthText, "7");
    EXPECT_EQ(dialog.mixStartText, "20");
    EXPECT_EQ(dialog.fastKeyTexts[9], "mix");
    EXPECT_EQ(dialog.recentMaxAgeText, "9");
    EXPECT_TRUE(dialog.recentRuleOn);
    EXPECT_EQ(m.FastKeys[9], "mix");
    EXPECT_EQ(m.RecentMaxAgeDays, 9);
    EXPECT_TRUE(store.saved.empty()) << "closed without Save";
}

TEST_F(SettingsDialogTest, RecentBoxes_InvalidTextKeepsTheValueUntilValid) {
    // The steps build on each other without reopening, so each row's expected pair includes what
    // earlier rows set. "1x" keeps the 1 from the row before, and 40000 is refused because a
    // 16-bit value ends at 32767. "2.5" is accepted and gives 2.
    dialog.open();
    struct Step {
        SettingsControl box;
        const char* typed;
        std::int16_t after, days;
    } steps[] = {
        {SettingsControl::RecentAfterCountBox, "", 5, 30},
        {SettingsControl::RecentAfterCountBox, "1", 1, 30},
        {SettingsControl::RecentAfterCountBox, "1x", 1, 30},
        {SettingsControl::RecentAfterCountBox, "40000", 1, 30},
        {SettingsControl::RecentAfterCountBox, "12", 12, 30},
        {SettingsControl::RecentMaxAgeBox, "", 12, 30},
        {SettingsControl::RecentMaxAgeBox, "2.5", 12, 2},
        {SettingsControl::RecentMaxAgeBox, "-7", 12, -7},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.typed);
        type(s.box, s.typed);
        // The box keeps the rejected text. Only the variable behind it holds on to the last valid
        // number, so the two may differ while the user is typing.
        EXPECT_EQ(dialog.text(s.box), s.typed);
        EXPECT_EQ(m.RecentAfterCount, s.after);
        EXPECT_EQ(m.RecentMaxAgeDays, s.days);
    }
}

TEST_F(SettingsDialogTest, EnterAnywhere_MovesTheFocusToTheRuleBox) {
    dialog.open();
    for (SettingsControl c :
         {SettingsControl::FastKeyF1Box, SettingsControl::SaveButton,
          SettingsControl::MarkForDeletionCheck, SettingsControl::RecentAfterCountBox}) {
        dialog.focusTo(c);
        dialog.keyPress(app::kEnterKey);
        EXPECT_EQ(dialog.focus, SettingsControl::RecentRuleCheck);
    }
    // The counter-check: an ordinary key leaves the focus where it was, so the moves above are due
    // to Enter.
    dialog.focusTo(SettingsControl::FastKeyF1Box);
    dialog.keyPress('a');
    EXPECT_EQ(dialog.focus, SettingsControl::FastKeyF1Box);
}

// Closing must call the show callback only if the dialog was open. A dialog never opened gives 0
// calls, and one opened once but closed twice gives 1.
TEST_F(SettingsDialogTest, CloseWhenClosed_DoesNothing) {
    dialog.close();
    EXPECT_EQ(m.shown, 0);
    dialog.open();
    dialog.close();
    dialog.close();
    EXPECT_EQ(m.shown, 1);
}

}  // namespace

namespace {

TEST_F(SettingsDialogTest, MixOnTheMusic_LiveAtOnceAndStoredBySave) {
    // A curve other than the default, so that the check after open() proves it was read from the
    // main window.
    m.Options.curve = player::FadeCurve::S;
    dialog.open();
    EXPECT_FALSE(dialog.smartMixOn);
    EXPECT_EQ(dialog.curve, player::FadeCurve::S);
    dialog.setSmartMix(true);
    dialog.setCurve(player::FadeCurve::Power);
    EXPECT_TRUE(m.Options.smartMix);
    EXPECT_EQ(m.Options.curve, player::FadeCurve::Power);
    // The callback replaces the whole `MixOptions`, so this checks that changing two options
    // leaves a third as it was.
    EXPECT_FALSE(m.Options.loudnessMatch);
    // "unset" is the fallback given to get(); receiving it back means the key has not been
    // written, which an empty fallback would show less clearly.
    EXPECT_EQ(store.get("Blendwave", "Setting", "smartmix", "unset"), "unset") << "not before Save";
    dialog.save();
    EXPECT_EQ(store.get("Blendwave", "Setting", "smartmix", ""), "True");
    EXPECT_EQ(store.get("Blendwave", "Setting", "curve", ""), "power");
    EXPECT_EQ(store.get("Blendwave", "Setting", "loudness", ""), "False");
    EXPECT_EQ(store.get("Blendwave", "Setting", "beatmix", ""), "False");
    // Save closed the dialog, so it is opened again before the next change.
    dialog.open();
    dialog.setBeatMix(true);
    EXPECT_TRUE(m.Options.beatMix);
    dialog.save();
    EXPECT_EQ(store.get("Blendwave", "Setting", "beatmix", ""), "True");
}

TEST_F(SettingsDialogTest, Gapless_RoundTripsThroughTheStore) {
    dialog.open();
    EXPECT_FALSE(dialog.gaplessOn);
    dialog.setGapless(true);
    EXPECT_TRUE(m.Options.gapless) << "live at once";
    dialog.save();
    EXPECT_EQ(store.get("Blendwave", "Setting", "gapless", ""), "True");
    // Read back as start-up reads it, then shown by the box.
    m.Options = {};
    // The reset to defaults above matters: without it the box would show the value still in
    // memory, and the trip through the store would go untested.
    m.Options.gapless = platform::settings::read(store, platform::settings::kGapless).value();
    dialog.open();
    EXPECT_TRUE(dialog.gaplessOn);
    dialog.setGapless(false);
    dialog.save();
    EXPECT_EQ(store.get("Blendwave", "Setting", "gapless", ""), "False");
}

TEST_F(SettingsDialogTest, Notify_StoredAtOnceAndInEffectAtOnce) {
    std::vector<bool> told;
    // The hook is set apart from the constructor's callbacks. `told` records each call in order,
    // so the checks below also show that open() and close() don't call it.
    dialog.setNotifyHook([&told](bool on) { told.push_back(on); });
    dialog.open();
    EXPECT_FALSE(dialog.notifyOn);
    dialog.setNotify(true);
    EXPECT_EQ(store.get("Blendwave", "Setting", "notify", ""), "True");
    EXPECT_EQ(told, std::vector<bool>{true});
    dialog.close();
    dialog.open();
    EXPECT_TRUE(dialog.notifyOn) << "shown from the store";
    dialog.setNotify(false);
    EXPECT_EQ(store.get("Blendwave", "Setting", "notify", ""), "False");
    EXPECT_EQ(told, (std::vector<bool>{true, false}));
}

// The dialog bound to a real player, over a folder with a file changed 10 days ago.
struct WiredToThePlayer : ::testing::Test {
    WiredToThePlayer() {
        // Noon today, the day given as a count from 30 December 1899 (1 January 1900 would be 2).
        // The virtual date has to match the real one because the file's time below is taken from
        // the real clock, and its age would otherwise not be 10 days.
        time.setClock(12 * 3600.0,
                      static_cast<int>(QDate(1899, 12, 30).daysTo(QDate::currentDate())));
        QFile f(dir.filePath("new.mp3"));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        // Pushes the buffered byte out before the time is set; written later, at close, it would
        // make the file look changed today.
        f.flush();
        EXPECT_TRUE(f.setFileTime(QDateTime::currentDateTime().addDays(-10),
                                  QFileDevice::FileModificationTime));
        list.folder = dir.path() + "/";
        list.setEntries({"new.mp3"});
        // Comes after the entries are in place, since it tells the player that the list has new
        // content.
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
    // The two empty functions stand where hiding and showing the main window go; this fixture has
    // no window to track.
    SettingsDialog dialog{app::settingsHost(
        player, display, list, store, [] {}, [] {}, &dialogs)};
};

TEST_F(WiredToThePlayer, RecentRuleSwitchedOnOrItsAgeChanged_TakesEffectAtOnce) {
    dialog.activate();
    // The rule is still off, so the 10-day-old file doesn't count yet. This must hold first, or
    // the check after switching on would prove nothing.
    ASSERT_FALSE(player.state().RecentFilesExist);
    dialog.setRecentRule(true);  // "Enable": the list is scanned now, not at its next refill
    EXPECT_TRUE(player.state().RecentRuleEnabled);
    EXPECT_TRUE(player.state().RecentFilesExist);
    EXPECT_TRUE(list.recent(0));
    dialog.focusTo(SettingsControl::RecentMaxAgeBox);
    dialog.typeText(SettingsControl::RecentMaxAgeBox,
                    "5");  // a file 10 days old is no longer recent
    // With the limit at 5 days, a file aged 10 days falls out. Both the player's overall flag and
    // the entry's own mark must follow, again without refilling the list.
    EXPECT_EQ(player.state().RecentMaxAgeDays, 5);
    EXPECT_FALSE(player.state().RecentFilesExist);
    EXPECT_FALSE(list.recent(0));
    dialog.setRecentRule(false);
    EXPECT_FALSE(player.state().RecentRuleEnabled);
}

}  // namespace
