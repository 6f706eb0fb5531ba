// The song the load will start from the restored folder, told before the load from the settings
// and the listing made ahead: the load then starts that very file, so the pre-rolled one is
// taken over and never cut off.
#include "app/early_listing.h"

#include <gtest/gtest.h>

#include "app/main_form.h"
#include "tests/app/form_fixture.h"

namespace {

using apptest::FormWorld;

const QStringList kSongs{"01.mp3", "02.mp3", "03.mp3", "04.mp3", "05.mp3", "06.mp3", "07.mp3"};

TEST(EarlyListing, RestoredSongIsTheOneTheLoadStarts) {
    const struct {
        const char* mode;
        app::StartMoment startedAt;
    } cases[] = {
        {"3", {3600.5, 46000}}, {"3", {3601.5, 46000}},  {"3", {3602.9, 46000}},
        {"3", {0.2, 46001}},    {"3", {86399.9, 46000}}, {"2", {3600.5, 46000}},
        {"2", {0.2, 46001}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("mode ") + c.mode + " at " +
                     std::to_string(c.startedAt.secondsSinceMidnight));
        FormWorld w;
        const QString big = w.make("big", kSongs);
        w.storeOrdinary(c.mode);
        w.storePath("path", big);
        app::listRestoredFolderAhead(w.store, w.cwd);
        fakes::FakeRandom fresh{w.random.values};
        const QString early = app::restoredFirstSong(w.store, w.cwd, c.startedAt, fresh);
        ASSERT_FALSE(early.isEmpty());
        // The load warms up from the program's start, whatever its clock says by then.
        w.time.setClock(c.startedAt.secondsSinceMidnight + 7.25, c.startedAt.todaySerial);
        w.form->startedAt(c.startedAt);
        w.load();
        ASSERT_EQ(w.playing().size(), 1);
        EXPECT_EQ(w.playing().first(), early);
    }
}

TEST(EarlyListing, NoSongWhereTheLoadStartsNoneOrChoosesByMore) {
    const struct {
        const char* what;
        const char* mode;
        bool playlist, recentRule, emptyFolder, missingFolder;
    } cases[] = {
        {"Single", "1", false, false, false, false},
        {"a mode text that names none", "x", false, false, false, false},
        {"a stored playlist", "3", true, false, false, false},
        {"Random with the recent-files rule", "3", false, true, false, false},
        {"an empty folder", "3", false, false, true, false},
        {"a missing folder", "2", false, false, false, true},
    };
    const app::StartMoment startedAt{3600.5, 46000};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FormWorld w;
        QString folder = w.make("big", c.emptyFolder ? QStringList{} : kSongs);
        if (c.missingFolder) folder = w.tmp.path() + "/gone";
        w.storeOrdinary(c.mode);
        w.storePath("path", folder);
        if (c.playlist) {
            const QString m3u = w.tmp.path() + "/list.m3u";
            apptest::touch(m3u);
            w.storePath("plname", m3u);
        }
        if (c.recentRule) w.storeBlendwave("enabl", "True");
        app::listRestoredFolderAhead(w.store, w.cwd);
        fakes::FakeRandom fresh{w.random.values};
        EXPECT_EQ(app::restoredFirstSong(w.store, w.cwd, startedAt, fresh), QString());
        w.load();  // takes the listing made ahead
    }
    // In Auto next the recent-files rule does not change the first song.
    FormWorld w;
    w.storeOrdinary("2");
    w.storeBlendwave("enabl", "True");
    app::listRestoredFolderAhead(w.store, w.cwd);
    fakes::FakeRandom fresh;
    EXPECT_EQ(app::restoredFirstSong(w.store, w.cwd, startedAt, fresh), w.restored + "/r1.mp3");
    w.load();
    ASSERT_EQ(w.playing().size(), 1);
    EXPECT_EQ(w.playing().first(), w.restored + "/r1.mp3");
}

}  // namespace
