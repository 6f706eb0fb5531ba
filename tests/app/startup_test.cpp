// Start-up (the load, the first-start save, the activation) on fakes.
#include <gtest/gtest.h>

#include "tests/app/form_fixture.h"

namespace {

using apptest::FormWorld;
using apptest::kMain;
using apptest::kPath;
using apptest::kSetting;
using apptest::kSonodrive;

// With nothing stored, load() falls back to the defaults, writes them to the store itself and
// starts a song, all before it returns Show. The test follows that chain: fields first, then the
// saves, then what plays.
TEST(StartUp, FirstStart_EmptyStoreRestoresDefaultsSavesThemAndPlaysRandomly) {
    FormWorld w;
    EXPECT_EQ(w.load(), app::LoadResult::Show);

    EXPECT_FALSE(w.form->settingsFound);
    EXPECT_EQ(w.display.TimeColorIndex, 2);
    // Colour index 2 of the default must also have reached the display as its colour value, so a
    // load that set only the index fails here.
    EXPECT_EQ(w.display.timeTextColour, (platform::Rgb{0, 128, 0}));
    EXPECT_EQ(w.player->state().Mode, player::PlayMode::Random);
    EXPECT_EQ(w.player->storedModeText(), "3");
    EXPECT_EQ(w.player->state().MixStart, 10.0f);
    EXPECT_EQ(w.player->state().MixLength, 5.0f);
    EXPECT_EQ(w.player->state().RecentAfterCount, 5);
    EXPECT_EQ(w.player->state().RecentMaxAgeDays, 30);
    EXPECT_FALSE(w.player->state().RecentRuleEnabled);
    // Each fast key slot starts out holding its own index as text, so slot 3 holds "3" until a
    // stored key replaces it.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(w.display.FastKeys[static_cast<std::size_t>(i)], QString::number(i));
    EXPECT_FALSE(w.player->state().LoopOn);
    EXPECT_FALSE(w.player->state().ShowElapsed);
    EXPECT_EQ(w.player->state().positionSlider.min, 1);
    EXPECT_EQ(w.display.caption, "Tovik Blendwave v4.0");
    EXPECT_EQ(w.playlistDialog.folder, w.cwd);

    // The first-start save, in its order and value forms.
    std::vector<std::pair<QString, QString>> saves;
    // Only key and value are copied, so the comparison below fails on a changed order and on a
    // missing or an extra save. Application and section are checked separately afterwards.
    for (auto& s : w.store.saved) saves.push_back({s.key, s.value});
    const std::vector<std::pair<QString, QString>> expected{
        {"path", w.cwd}, {"setting", "3"}, {"fadelen", "5"}, {"fadem", "10"},
        {"ti", "False"}, {"color", "2"},   {"lo", "False"}};
    EXPECT_EQ(saves, expected);
    EXPECT_EQ(w.store.saved[0].application, kSonodrive);
    EXPECT_EQ(w.store.saved[0].section, kPath);
    // The first save, the folder, goes under a different application and section from the rest, so
    // the loop starts at 1.
    for (std::size_t i = 1; i < w.store.saved.size(); ++i) {
        EXPECT_EQ(w.store.saved[i].application, kMain);
        EXPECT_EQ(w.store.saved[i].section, kSetting);
    }

    // A random entry of the current directory plays before the window is shown.
    ASSERT_EQ(w.playing().size(), 1);
    // Which entry the random choice takes is left open; only its folder is fixed. The size
    // assertion above keeps the index valid.
    EXPECT_TRUE(w.playing()[0].startsWith(w.cwd + "/")) << w.playing()[0].toStdString();
    EXPECT_FALSE(w.list.playlistMode);
    EXPECT_EQ(w.list.folderOfLister, w.cwd);
}

// Stored mode "1" becomes Single, which lists the stored folder but starts nothing. The other
// tests use it as the quiet base when they want no playback of their own.
TEST(StartUp, StoredSettingSingle_StaysSilent) {
    FormWorld w;
    w.storeOrdinary("1");
    w.load();
    EXPECT_EQ(w.player->state().Mode, player::PlayMode::Single);
    EXPECT_TRUE(w.playing().isEmpty());
    EXPECT_EQ(w.player->state().BaseVolume, -500);
    EXPECT_TRUE(w.store.saved.empty());  // not a first start
    EXPECT_EQ(w.list.folderOfLister, w.restored);
    EXPECT_EQ(w.list.count(), 2);
    // The two entries are listed without a selection, since no song was started.
    EXPECT_EQ(w.list.listIndex(), -1);
    // Both decks were reset at the end of the load: two graphs more than the player made.
    EXPECT_EQ(w.graphs.graphs.size(), 4u);
}

TEST(StartUp, StoredSettingAutoNext_StartsTheFirstEntry) {
    FormWorld w;
    w.storeOrdinary("2");
    w.load();
    EXPECT_EQ(w.player->state().Mode, player::PlayMode::AutoNext);
    // Unlike Random, the mode stored as "2" picks a fixed entry, so the exact file can be
    // compared.
    EXPECT_EQ(w.playing(), QStringList{w.restored + "/r1.mp3"});
}

TEST(StartUp, StoredPlaylist_IsImportedWithoutADialog) {
    FormWorld w;
    w.storeOrdinary("1");
    const QString m3u = w.tmp.path() + "/list.m3u";
    {
        // The inner block ends the life of the QFile, which flushes and closes it before load()
        // reads the playlist.
        QFile f(m3u);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // z.mp3 stands before a.mp3 so that a sorted list would differ from the file's order,
        // which must be kept. The lines end in CR LF, and neither character may end up in an
        // entry.
        f.write((w.music + "/z.mp3\r\n" + w.music + "/a.mp3\r\n").toUtf8());
    }
    w.storePath("plname", m3u);
    w.load();
    EXPECT_TRUE(w.list.playlistMode);
    EXPECT_EQ(w.list.importedPlaylist, m3u);
    EXPECT_EQ(w.list.entries(), (QStringList{w.music + "/z.mp3", w.music + "/a.mp3"}));
    EXPECT_EQ(w.dialogs.count("open"), 0);
}

TEST(StartUp, StoredPlaylistGone_ShowsTheStoredFolderAndStoresNoPlaylistAtClose) {
    FormWorld w;
    w.storeOrdinary("1");
    // The file is never created, so the stored name points at nothing when load() looks for it.
    w.storePath("plname", w.tmp.path() + "/deleted.m3u");
    w.load();
    EXPECT_FALSE(w.list.playlistMode);
    EXPECT_EQ(w.list.importedPlaylist, "");
    EXPECT_EQ(w.list.folderOfLister, w.restored);
    // The missing playlist must not lead to a prompt for another one: neither the open event nor a
    // dialog of another kind may occur.
    EXPECT_EQ(std::count(w.events.begin(), w.events.end(), "openPlaylist"), 0);
    EXPECT_EQ(w.dialogs.shown.size(), 0u);
    w.form->close();
    // Closing writes the playlist name again, now empty, so the name of the deleted file does not
    // outlive this run.
    EXPECT_EQ(w.saved(kSonodrive, kPath, "plname"), "");
}

TEST(StartUp, CommandLine_NoImportNoFirstStartSaveNoDeckReset) {
    FormWorld w;  // an empty store: a first start
    const QString m3u = w.tmp.path() + "/list.m3u";
    // The playlist really exists, so only the command line can be the reason that it is not
    // imported.
    apptest::touch(m3u);
    w.storePath("plname", m3u);
    w.load(w.music + "/song.mp3");
    EXPECT_TRUE(w.store.saved.empty());
    EXPECT_FALSE(w.list.playlistMode);
    EXPECT_EQ(w.form->appliedCommandLine, w.music + "/song.mp3");
    EXPECT_EQ(w.playing(), QStringList{w.music + "/song.mp3"});
    EXPECT_EQ(w.graphs.graphs.size(), 2u);  // only the player's own two graphs
}

// Each stored value that does not convert leaves its field as the step before left it.
struct Corrupt {
    // Selects the store helper in the loop below: "main", "bw" or "path". Another text would store
    // nothing, and the row would then test the ordinary values.
    const char* app;
    const char* key;
    const char* value;
    // Runs after load() on the world of its own row, and sees it as const.
    std::function<void(const FormWorld&)> check;
};

// Every row starts from a complete set of ordinary values and spoils one of them, so a difference
// in the result comes from that value alone. The load must still return Show.
TEST(StartUp, CorruptStoredValues_FallBack) {
    const std::vector<Corrupt> rows{
        {"main", "color", "blue",
         [](const FormWorld& w) {
             // An unreadable colour gives index 0, not the 2 of a first start: the settings were
             // found, so the defaults of a first start are not applied or saved.
             EXPECT_EQ(w.display.TimeColorIndex, 0);
             EXPECT_TRUE(w.form->settingsFound);
             EXPECT_TRUE(w.store.saved.empty());  // no first-start save
             EXPECT_EQ(w.display.timeTextColour, (platform::Rgb{0, 0, 0}));
         }},
        {"main", "color", "20",
         [](const FormWorld& w) {
             // The index is taken over without a range check, and only the colour stays as it was,
             // because 20 selects none.
             EXPECT_EQ(w.display.TimeColorIndex, 20);
             EXPECT_EQ(w.display.timeTextColour, (platform::Rgb{1, 2, 3}));  // unchanged
         }},
        {"main", "color", "7.9",
         [](const FormWorld& w) {
             // The fraction is cut off, not rounded: 7.9 gives 7, where rounding would give 8.
             EXPECT_EQ(w.display.TimeColorIndex, 7);
             EXPECT_EQ(w.display.timeTextColour, (platform::Rgb{192, 192, 192}));
         }},
        {"main", "fadem", "soon",
         [](const FormWorld& w) { EXPECT_EQ(w.player->state().MixStart, 10.0f); }},
        {"main", "fadelen", "long",
         [](const FormWorld& w) { EXPECT_EQ(w.player->state().MixLength, 3.0f); }},
        {"main", "ti", "maybe",
         [](const FormWorld& w) { EXPECT_FALSE(w.player->state().ShowElapsed); }},
        {"main", "lo", "maybe", [](const FormWorld& w) { EXPECT_FALSE(w.player->state().LoopOn); }},
        {"main", "setting", "7",
         [](const FormWorld& w) {
             // The stored text is kept as it was read even though it names no mode; the mode
             // itself falls back to Single, which plays nothing.
             EXPECT_EQ(w.player->storedModeText(), "7");
             EXPECT_EQ(w.player->state().Mode, player::PlayMode::Single);
             EXPECT_TRUE(w.playing().isEmpty());
         }},
        {"bw", "frmaant", "many",
         [](const FormWorld& w) { EXPECT_EQ(w.player->state().RecentAfterCount, 0); }},
        {"bw", "frmaant", "40000",
         [](const FormWorld& w) { EXPECT_EQ(w.player->state().RecentAfterCount, 0); }},
        {"bw", "frmday", "2.5x",
         [](const FormWorld& w) { EXPECT_EQ(w.player->state().RecentMaxAgeDays, 0); }},
        {"bw", "enabl", "yes",
         [](const FormWorld& w) { EXPECT_FALSE(w.player->state().RecentRuleEnabled); }},
        {"path", "path", "/no/such/folder",
         [](const FormWorld& w) {
             // A folder that does not exist is replaced by the current directory, whose three
             // entries are then listed.
             EXPECT_EQ(w.list.folderOfLister, w.cwd);
             EXPECT_EQ(w.list.count(), 3);
         }},
    };
    for (const Corrupt& row : rows) {
        SCOPED_TRACE(std::string(row.key) + "=" + row.value);
        FormWorld w;
        // The ordinary values go in first and the row's value after them, so that the row replaces
        // one. The other order would overwrite the bad value.
        w.storeOrdinary("1");
        const QString app = row.app;
        if (app == "main") w.storeMain(row.key, row.value);
        if (app == "bw") w.storeBlendwave(row.key, row.value);
        if (app == "path") w.storePath(row.key, row.value);
        EXPECT_EQ(w.load(), app::LoadResult::Show);
        row.check(w);
    }
}

TEST(StartUp, StoredValues_AreRead) {
    FormWorld w;
    w.storeOrdinary("1");
    w.storeMain("fadem", "7.5");
    w.storeMain("fadelen", "2");
    w.storeMain("ti", "True");
    // "-1" counts as true for a switch, just as "True" does for the one above.
    w.storeMain("lo", "-1");
    w.storeBlendwave("key3", "Beat");
    w.storeBlendwave("frmaant", "2.5");  // halves to even
    w.storeBlendwave("frmday", "12");
    w.load();
    EXPECT_EQ(w.player->state().MixStart, 7.5f);
    EXPECT_EQ(w.player->state().MixLength, 2.0f);
    EXPECT_EQ(w.player->state().FadeLength, 2.0f);  // the deck resets took MixLength
    EXPECT_TRUE(w.player->state().ShowElapsed);
    EXPECT_TRUE(w.player->state().LoopOn);
    // Derived from LoopOn while loading; it is not stored under a key of its own here.
    EXPECT_FALSE(w.player->state().playtimeCurrent);  // loop on greys the total
    EXPECT_EQ(w.display.FastKeys[3], "Beat");
    EXPECT_EQ(w.player->state().RecentAfterCount, 2);
    EXPECT_EQ(w.player->state().RecentMaxAgeDays, 12);
    // This test stores no colour, so the 10 comes from storeOrdinary().
    EXPECT_EQ(w.display.TimeColorIndex, 10);
}

TEST(StartUp, ListerPattern_StoredValueReplacesTheDefault) {
    struct Case {
        const char* what;
        // The loop skips the store call on null, which differs from storing an empty pattern.
        const char* stored;  // null: nothing stored
        QStringList listed;
    } cases[] = {
        {"nothing stored: today's formats", nullptr, {"a.flac", "b.mp3", "c.opus", "d.wv"}},
        {"the classic pattern", "*.mp?;*.wav;*wma;*.asf;*.mid;*.ai?", {"b.mp3"}},
        {"a pattern of the user's", "*.flac;*.wv", {"a.flac", "d.wv"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FormWorld w;
        w.storeOrdinary("1");
        // Replaces the ordinary folder. e.txt matches none of the patterns, so it shows that the
        // lister filters in each case.
        w.storePath("path", w.make("formats", {"a.flac", "b.mp3", "c.opus", "d.wv", "e.txt"}));
        if (c.stored) w.storeBlendwave("pattern", c.stored);
        w.load();
        EXPECT_EQ(w.list.entries(), c.listed);
        w.browser->refresh();  // later listings keep the pattern
        EXPECT_EQ(w.list.entries(), c.listed);
    }
}

TEST(StartUp, StoredMixOutOfRange_TakesTheNearestBoundOfTheSettingsDialog) {
    // The start is limited to 0 to 60 first, then the length to 0 to 30 and to no more than that
    // start. With "20" and "25" the start stays 20 and the length drops to 20; with "-2" and "5"
    // the start becomes 0 and pulls the length to 0.
    struct Row {
        const char *fadem, *fadelen;
        float start, length;
    } rows[] = {
        {"3e9", "5", 60, 5},       // the start's upper bound
        {"10", "3e9", 10, 10},     // the length never above the start
        {"60", "3e9", 60, 30},     // the length's upper bound
        {"2e6", "2e6", 60, 30},    //
        {"1e40", "1e40", 60, 30},  // beyond a single-precision number
        {"-2", "5", 0, 0},         // the start's lower bound, and the length follows
        {"10", "-1", 10, 0},       // the length's lower bound
        {"20", "25", 20, 20},      //
        {"60", "30", 60, 30},      // the bounds themselves are kept
        {"0", "0", 0, 0},          //
        {"soon", "25", 10, 10},    // a text that is no number keeps the start at 10
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string("fadem=") + r.fadem + " fadelen=" + r.fadelen);
        FormWorld w;
        w.storeOrdinary("1");
        w.storeMain("fadem", r.fadem);
        w.storeMain("fadelen", r.fadelen);
        w.load();
        EXPECT_EQ(w.player->state().MixStart, r.start);
        EXPECT_EQ(w.player->state().MixLength, r.length);
        // The fade length must follow the limited length, not the stored text, because the decks
        // work with it.
        EXPECT_EQ(w.player->state().FadeLength, r.length);
    }
}

TEST(StartUp, StoredNegativeMixStart_AutoNextStillGoesOn) {
    FormWorld w;
    w.graphs.defaultDuration = 5;
    w.storeOrdinary("2");
    // The limit turns -2 into a start of 0. The test shows that playback still moves on with that
    // value.
    w.storeMain("fadem", "-2");
    w.load();
    ASSERT_EQ(w.playing().size(), 1);
    const QString first = w.playing().first();
    // The clock passes the end of the first short song, so a different file must be running by
    // now.
    w.time.advance(8000);
    ASSERT_FALSE(w.playing().isEmpty());
    EXPECT_NE(w.playing().last(), first) << "the next song started at the end of the first";
}

TEST(StartUp, RandomWarmUp_DrawsOneValuePerWholeSecondOfTheDateSerial) {
    FormWorld w;
    w.storeOrdinary("1");  // nothing else draws
    // The serial is the day number plus the seconds: 46000 + 3600.5 = 49600.5, of which 49600
    // whole values are drawn while the mark keeps the fraction.
    w.time.setClock(3600.5, 46000);
    w.load();
    EXPECT_EQ(w.random.draws, 49600);
    EXPECT_FLOAT_EQ(w.form->warmUpMark, 49600.5f);

    FormWorld later;
    later.storeOrdinary("1");
    // One second later the sum is 49601.5. Rounding half to even would give 49602 here, though it
    // gives 49600 above, so this second world proves that the fraction is cut off.
    later.time.setClock(3601.5, 46000);
    later.load();
    EXPECT_EQ(later.random.draws, 49601);
}

TEST(StartUp, FormActivate_FocusesTheListHidesTheFolderBoxAddsTheIcon) {
    FormWorld w;
    w.storeOrdinary("1");
    w.load();
    // Set by hand so that the hiding can be seen.
    w.browser->folderBoxVisible = true;
    // Drops the events of the load, leaving only those of the two activations to compare.
    w.events.clear();
    w.form->activate();
    // The second call shows that activation has no first-time-only part: both steps repeat in the
    // same order.
    w.form->activate();
    EXPECT_FALSE(w.browser->folderBoxVisible);
    EXPECT_EQ(w.events,
              (std::vector<QString>{"focusList", "addTrayIcon", "focusList", "addTrayIcon"}));
}

TEST(StartUp, FirstStartSaveFails_LoadGoesOn) {
    FormWorld w;
    // Must be set before load(), because the first-start save happens inside it.
    w.store.failSaves = true;
    EXPECT_EQ(w.load(), app::LoadResult::Show);
    EXPECT_EQ(w.playing().size(), 1);  // Random still started
}

}  // namespace
