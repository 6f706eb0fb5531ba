// The close and its steps on timers, on fakes and virtual time.
#include <gtest/gtest.h>
#include <unistd.h>
#include <QFileInfo>

#include "shell/main_view.h"
#include "tests/app/form_fixture.h"

namespace {

using apptest::FormWorld;
using apptest::kMain;
using apptest::kPath;
using apptest::kSetting;
using apptest::kSonodrive;

// A world playing r1.mp3 in Auto next, MixLength 5.
struct Playing : FormWorld {
    // Clearing the store and the event list last lets the tests compare exact counts and sequences
    // that belong to the close alone. The check is an EXPECT because a fatal ASSERT cannot be used
    // in a constructor.
    Playing() {
        storeOrdinary("2");
        storeMain("fadelen", "5");
        load();
        time.advance(1000);
        EXPECT_EQ(playing(), QStringList{restored + "/r1.mp3"});
        store.saved.clear();
        events.clear();
    }
};

// Looks into the middle of the close from two of its hooks, then checks the order of events and
// the recorded volumes afterwards.
TEST(ShutDown, Order_StoreAndDeleteWhilePlayingThenDisableRemoveIconFadeRelease) {
    Playing w;
    const QString marked = w.restored + "/r2.mp3";
    w.marked.add(marked);
    auto deck = w.graphs.lastFor(w.restored + "/r1.mp3");

    // Replacing a hook also replaces the recording of its event, so the lambda adds the name
    // itself; otherwise the sequence compared below would lack it.
    w.form->hooks().removeTrayIcon = [&] {
        w.events.push_back("removeTrayIcon");
        // The settings are stored and the file is gone while the song plays on at full volume.
        EXPECT_EQ(w.store.saved.size(), 4u);
        EXPECT_FALSE(QFileInfo::exists(marked));
        EXPECT_TRUE(deck->running);
        EXPECT_EQ(deck->volume, w.player->state().BaseVolume);
        // The controls are already disabled.
        for (bool on : w.player->state().buttonEnabled) EXPECT_FALSE(on);
        // A fresh view updated from the same state shows that the disabled buttons also reach the
        // clickable areas of the main window.
        shell::MainView view;
        view.update(w.player->state(), w.list);
        for (bool on : view.hitAreaEnabled) EXPECT_FALSE(on);
        EXPECT_FALSE(w.list.enabled);
    };
    // By this step the fade is over: the deck has stopped and both players have let go of their
    // graphs. The fade therefore lies between the tray icon's removal, still at full volume, and
    // this hook.
    w.form->hooks().closeSettingsWindow = [&] {
        w.events.push_back("closeSettingsWindow");
        EXPECT_TRUE(deck->stopped);
        EXPECT_EQ(w.player->state().A.graph, nullptr);
        EXPECT_EQ(w.player->state().B.graph, nullptr);
    };
    EXPECT_TRUE(w.close());
    EXPECT_EQ(w.events,
              (std::vector<QString>{"removeTrayIcon", "stopMainTimer", "closeSettingsWindow",
                                    "releaseTray", "closeRecordingWindow"}));
    // Faded: the volume went down step by step below -5000 before the deck was stopped.
    ASSERT_GE(deck->volumes.size(), 10u);
    EXPECT_LT(deck->volumes.back(), -5000);
    // The first recorded volume is left out of the order check, and equal neighbours are allowed.
    // The size check above has to be fatal, as back() and begin() + 1 need entries to refer to.
    EXPECT_TRUE(std::is_sorted(deck->volumes.begin() + 1, deck->volumes.end(), std::greater<>()));
}

// Steps the virtual clock by hand to hit both edges. The fade starts at exactly 200 ms, and the
// close ends 6000 ms later, which is (5 + 1) * 1000 for the stored fade length of 5.
TEST(ShutDown, WaitLengths_TwoPausesThenMixLengthPlusOneSecond) {
    Playing w;
    const double before = w.time.nowMs();
    const double clockBefore = w.time.secondsSinceMidnight();
    bool done = false;
    ASSERT_TRUE(w.form->close([&] { done = true; }));
    w.time.advance(199);
    // Zero stands for a fade that has not begun; afterwards the field holds the time of day in
    // seconds at which it started.
    EXPECT_EQ(w.form->fadeOutStartedAt, 0) << "not within the pauses";
    w.time.advance(1);
    EXPECT_FLOAT_EQ(w.form->fadeOutStartedAt, static_cast<float>(clockBefore + 0.2));
    w.time.advance(5999);
    EXPECT_FALSE(done);
    w.time.advance(1);
    EXPECT_TRUE(done);
    EXPECT_DOUBLE_EQ(w.time.nowMs() - before, 6200);
}

// After an explicit stop there is nothing to fade, so the close ends with the two pauses and drops
// the wait of MixLength plus one second.
TEST(ShutDown, AfterStop_NoFadeAndNoWaitBeyondThePauses) {
    Playing w;
    w.player->stop();
    const double before = w.time.nowMs();
    w.close();
    EXPECT_DOUBLE_EQ(*w.closedAtMs - before, 200);
    EXPECT_FALSE(w.player->state().A.Fading || w.player->state().B.Fading);
}

// Differs from the stopped case: with nothing played yet the full wait still applies, here (2.5 +
// 1) * 1000 = 3500 ms after the pauses.
TEST(ShutDown, BeforeAnythingPlayed_StillWaitsMixLengthPlusOne) {
    FormWorld w;
    w.storeOrdinary("1");
    w.storeMain("fadelen", "2.5");
    w.load();
    const double before = w.time.nowMs();
    w.close();
    EXPECT_DOUBLE_EQ(*w.closedAtMs - before, 200 + 3500);
}

TEST(ShutDown, StoredFadeLengthOutOfRange_WaitIsTheBoundPlusOne) {
    // 3e9 seconds once made the wait's timer overflow and never end.
    for (const char* fadelen : {"3e9", "2e6"}) {
        SCOPED_TRACE(fadelen);
        FormWorld w;
        w.storeOrdinary("1");
        w.storeMain("fadem", "60");
        w.storeMain("fadelen", fadelen);
        w.load();
        const double before = w.time.nowMs();
        w.close();
        EXPECT_DOUBLE_EQ(*w.closedAtMs - before, 200 + 31000);
    }
}

TEST(ShutDown, AcrossMidnight_TheWaitEndsOnTime) {
    Playing w;
    // One second before midnight, so the fade starts at 86399.2 and the clock reads about 5.2 when
    // the wait is over. Taking now minus start without allowing for the wrap would give a large
    // negative time. The start is compared as a float, whose steps at this size are about 0.008
    // seconds.
    w.time.setClock(86399.0, 46000);
    const double before = w.time.nowMs();
    w.close();
    EXPECT_FLOAT_EQ(w.form->fadeOutStartedAt, 86399.2f);
    EXPECT_DOUBLE_EQ(*w.closedAtMs - before, 6200);
    EXPECT_LT(w.time.secondsSinceMidnight(), 10);  // the clock went past midnight
}

TEST(ShutDown, FolderMode_StoresPathPlaylistModeAndLoop) {
    Playing w;
    // The loop switch is set after the store was cleared, so the exact list below also shows that
    // setLoop() stores nothing by itself. In folder mode the playlist name is written as an empty
    // string.
    w.player->setLoop(true);
    w.close();
    std::vector<std::tuple<QString, QString, QString>> saves;
    for (auto& s : w.store.saved) saves.push_back({s.application, s.key, s.value});
    const std::vector<std::tuple<QString, QString, QString>> expected{
        {kSonodrive, "path", w.restored},
        {kSonodrive, "plname", ""},
        {kMain, "setting", "2"},
        {kMain, "lo", "True"}};
    EXPECT_EQ(saves, expected);
}

// A folder that cannot be opened at start-up is replaced on screen, but the stored path must
// survive the close, so that it works again once the volume is back. Opening another folder is
// what gives the close a new path to store.
TEST(ShutDown, StoredFolderMissing_KeptUnlessTheUserChangedFolders) {
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "changed folders" : "stayed");
        FormWorld w;
        w.storeOrdinary("1");
        w.storePath("path", "/media/stick/music");  // its volume is not mounted
        w.load();
        ASSERT_EQ(w.list.folderOfLister, w.cwd);  // shown in its place
        if (changed) w.browser->openFolder(w.music);
        w.close();
        EXPECT_EQ(w.saved(kSonodrive, kPath, "path"), changed ? w.music : "/media/stick/music");
    }
}

TEST(ShutDown, PlaylistMode_KeepsThePathStoresThePlaylist) {
    Playing w;
    const QString m3u = w.tmp.path() + "/p.m3u";
    {
        QFile f(m3u);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write((w.music + "/a.mp3\r\n").toUtf8());
    }
    w.dialogs.files.push_back(m3u);
    library::PlaylistContext ctx{w.list,           w.dialogs, w.store,
                                 w.playlistDialog, nullptr,   w.browser.get()};
    library::openPlaylist(ctx);  // stores "path" itself, before the close
    ASSERT_TRUE(w.list.playlistMode);
    // Drops the writes made by opening the playlist, so the list below holds the close's own
    // three. "path" is not among them and still names the folder from before.
    w.store.saved.clear();
    w.player->selectMode(player::PlayMode::Random);
    w.close();
    std::vector<std::pair<QString, QString>> saves;
    for (auto& s : w.store.saved) saves.push_back({s.key, s.value});
    EXPECT_EQ(saves, (std::vector<std::pair<QString, QString>>{
                         {"plname", m3u}, {"setting", "3"}, {"lo", "False"}}));
    EXPECT_EQ(w.saved(kSonodrive, kPath, "path"), w.restored);
}

// A failing store must not cut the close short: the marked file still goes, and the last event of
// the normal order is still reached.
TEST(ShutDown, StoreFails_EveryOtherStepStillRuns) {
    Playing w;
    const QString marked = w.restored + "/r2.mp3";
    w.marked.add(marked);
    w.store.failSaves = true;
    w.close();
    EXPECT_FALSE(QFileInfo::exists(marked));
    EXPECT_EQ(w.events.back(), "closeRecordingWindow");
}

// One list mixes entries that can be deleted with ones that cannot, so a missing file or a
// repeated name must not keep the later entries from being handled.
TEST(ShutDown, MarkedFiles_ReadOnlyMissingTwiceLinksButNeverFolders) {
    Playing w;
    const QString dir = w.make("marked", {"plain.mp3", "readonly.mp3", "target.mp3"});
    // On Unix, removing a file depends on write permission for its folder, not for the file, so a
    // read-only song can still be deleted.
    QFile::setPermissions(dir + "/readonly.mp3", QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    ASSERT_TRUE(QFile::link(dir + "/target.mp3", dir + "/link.mp3"));
    QDir().mkpath(dir + "/folder.mp3");
    apptest::touch(dir + "/folder.mp3/inside.mp3");
    for (const char* name :
         {"plain.mp3", "readonly.mp3", "gone.mp3", "plain.mp3", "link.mp3", "folder.mp3"})
        w.marked.add(dir + "/" + name);

    w.close();
    EXPECT_FALSE(QFileInfo::exists(dir + "/plain.mp3"));
    EXPECT_FALSE(QFileInfo::exists(dir + "/readonly.mp3"));
    // isSymLink() looks at the link itself, whereas exists() follows it to the target.
    EXPECT_FALSE(QFileInfo(dir + "/link.mp3").isSymLink());
    EXPECT_TRUE(QFileInfo::exists(dir + "/target.mp3"));  // a link goes, not what it names
    EXPECT_TRUE(QFileInfo::exists(dir + "/folder.mp3/inside.mp3"));
}

// The result tells whether something was removed: an empty name, a folder and a file already gone
// give false.
TEST(ShutDown, DeleteMarkedFile_Cases) {
    FormWorld w;
    const QString dir = w.make("cases", {"f.mp3"});
    EXPECT_FALSE(app::deleteMarkedFile(""));
    EXPECT_FALSE(app::deleteMarkedFile(dir));
    EXPECT_TRUE(app::deleteMarkedFile(dir + "/f.mp3"));
    EXPECT_FALSE(app::deleteMarkedFile(dir + "/f.mp3"));  // the second time finds nothing
    // A link to nowhere counts as not existing for QFileInfo::exists(), yet it must be removed, so
    // an existence test alone would not be enough.
    ASSERT_TRUE(QFile::link(dir + "/nowhere", dir + "/dangling"));
    EXPECT_TRUE(app::deleteMarkedFile(dir + "/dangling"));
}

TEST(ShutDown, RunsOnce) {
    Playing w;
    EXPECT_TRUE(w.close());
    const auto saves = w.store.saved.size();
    const auto events = w.events.size();
    bool doneAgain = false;
    // The second call is refused by its return value, and its callback is not run even after ten
    // more virtual seconds.
    EXPECT_FALSE(w.form->close([&] { doneAgain = true; }));
    w.time.advance(10000);
    EXPECT_EQ(w.store.saved.size(), saves);
    EXPECT_EQ(w.events.size(), events);
    EXPECT_FALSE(doneAgain);
}

}  // namespace

namespace {

// closeAtOnce() goes through the same events and the same four saves with the clock standing
// still, so it cannot depend on a timer firing. It also counts as the one close: a later close()
// is refused.
TEST(ShutDown, AtOnce_TheSameStepsInOrderWithoutTime) {
    Playing w;
    auto deck = w.graphs.lastFor(w.restored + "/r1.mp3");
    const double before = w.time.nowMs();
    EXPECT_TRUE(w.form->closeAtOnce());
    EXPECT_DOUBLE_EQ(w.time.nowMs(), before);
    EXPECT_EQ(w.events,
              (std::vector<QString>{"removeTrayIcon", "stopMainTimer", "closeSettingsWindow",
                                    "releaseTray", "closeRecordingWindow"}));
    EXPECT_EQ(w.store.saved.size(), 4u);
    EXPECT_TRUE(deck->stopped);
    EXPECT_FALSE(w.form->close());
}

}  // namespace
