/*
 * Runs the playlist commands on temporary files and checks the bytes written, the list and the
 * dialogs shown. A test queues the file names the fake dialogs will return, calls a command with
 * the shared PlaylistContext, then reads the results; with nothing queued the dialog counts as
 * cancelled. The list carries state from one command to the next: importedPlaylist tells where the
 * entries came from, while lastPlaylist is the file that update and quick add write to.
 */
#include <gtest/gtest.h>

#include "library/file_list.h"
#include "library/folder_browser.h"
#include "library/playlist_actions.h"
#include "library/playlist_editor_launcher.h"
#include "library/playlist_file.h"
#include "tests/fakes/fake_dialogs.h"
#include "tests/fakes/fake_settings_store.h"
#include "tests/fakes/fifo.h"
#include "tests/library/temp_files.h"

using namespace library;
using testutil::readBytes;
using testutil::TempFolder;

namespace {

// Stands in for the playlist editor. The file is noted before the throw, so a failed opening is
// recorded too.
class RecordingEditor : public PlaylistEditorLauncher {
  public:
    void edit(const QString& file) override {
        opened.push_back(file);
        if (fail) throw PlaylistError("cannot load");
    }
    std::vector<QString> opened;
    bool fail = false;
};

// The context is built from the members above it, so they must stay declared first. Its browser
// and editor are not set here; tests that need one assign the address of a local object.
struct PlaylistActionsTest : ::testing::Test {
    TempFolder dir;
    FileList list;
    fakes::FakeDialogs dialogs;
    fakes::FakeSettingsStore store;
    PlaylistDialogState fileDialog;
    PlaylistContext ctx{list, dialogs, store, fileDialog};
    int focusRequests = 0;

    void SetUp() override {
        QObject::connect(&list, &FileList::focusRequested, [this] { ++focusRequests; });
        showFolder("/music", {"One.mp3", "Two.mp3", "Three.mp3"});
    }
    // Puts the list in folder mode by hand, so the folder need not exist. The two folder fields
    // differ in form: folderOfLister has no trailing slash, folder has one.
    void showFolder(const QString& folder, const QStringList& names) {
        list.setEntries(names);
        list.playlistMode = false;
        list.folderOfLister = folder;
        list.folder = folder + "/";
    }
    // Adds to the selection; rows selected earlier stay selected.
    void select(std::initializer_list<int> rows) {
        for (int r : rows) list.setSelected(r, true);
    }
    // Empty when no path has been stored.
    QString storedPath() const { return store.values.value({"Sonodrive", "Path", "path"}); }
};

}  // namespace

TEST_F(PlaylistActionsTest, ImportAsksAndTakesEntries) {
    // Holds the cases an import must clean up: comment lines, a blank line, spaces around a path
    // and a last line without a line end. Two entries remain.
    const QString p =
        dir.write("list.m3u", "#EXTM3U\r\n\r\n   /music/A.mp3   \r\n#EXTINF:123,A\r\n/music/B.mp3");
    list.setPlayed(0, true);
    dialogs.files.push_back(p);
    openPlaylist(ctx);

    ASSERT_EQ(dialogs.count("open"), 1);
    EXPECT_EQ(dialogs.shown[0].text, "Import playlistfile (*.m3u)");
    EXPECT_EQ(dialogs.shown[0].filter, "*.m3u|*.m3u");
    EXPECT_EQ(list.entries(), (QStringList{"/music/A.mp3", "/music/B.mp3"}));
    EXPECT_TRUE(list.playlistMode);
    EXPECT_EQ(list.lastPlaylist, p);
    EXPECT_EQ(list.importedPlaylist, p);
    EXPECT_EQ(list.listIndex(), -1);
    EXPECT_FALSE(list.played(0));
    EXPECT_EQ(fileDialog.fileName, p);
    EXPECT_EQ(storedPath(), "/music");  // folder mode: the shown folder is kept for later
    EXPECT_EQ(focusRequests, 1);
}

TEST_F(PlaylistActionsTest, ImportLineEndingsGiveTheSameEntries) {
    // From the second round on the list is already in playlist mode, so each import has to ask
    // again and uses up the one file queued for it.
    for (const QByteArray& bytes :
         {QByteArray("/a.mp3\r\n/b.mp3\r\n"), QByteArray("/a.mp3\n/b.mp3\n"),
          QByteArray("/a.mp3\r\n/b.mp3")}) {
        dialogs.files.push_back(dir.write("l.m3u", bytes));
        openPlaylist(ctx);
        EXPECT_EQ(list.entries(), (QStringList{"/a.mp3", "/b.mp3"})) << bytes.toStdString();
    }
}

TEST_F(PlaylistActionsTest, StartUpImportNeedsNoDialog) {
    const QString p = dir.write("saved.m3u", "/x.mp3\r\n");
    store.values[{"Sonodrive", "Path", "plname"}] = p;
    // A playlist set here while the list is still in folder mode is opened directly, without a
    // dialog.
    list.importedPlaylist = storedPlaylist(store);
    ASSERT_EQ(list.importedPlaylist, p);
    openPlaylist(ctx);
    EXPECT_EQ(dialogs.shown.size(), 0u);
    EXPECT_EQ(list.entries(), QStringList{"/x.mp3"});
    EXPECT_TRUE(list.playlistMode);
}

TEST_F(PlaylistActionsTest, StoredPlaylistThatWasDeletedIsDropped) {
    store.values[{"Sonodrive", "Path", "plname"}] = dir.file("gone.m3u");
    EXPECT_EQ(storedPlaylist(store), "");
    // An importedPlaylist that has gone makes the import ask.
    list.importedPlaylist = dir.file("gone.m3u");
    openPlaylist(ctx);  // cancelled
    EXPECT_EQ(dialogs.count("open"), 1);
    EXPECT_EQ(list.importedPlaylist, "");
    EXPECT_FALSE(list.playlistMode);
    EXPECT_EQ(list.count(), 3);
}

TEST_F(PlaylistActionsTest, StoredPlaylistThatIsAFifoIsUnreadable) {
    const QString fifo = dir.file("f.m3u");
    ASSERT_TRUE(fakes::makeFifo(fifo));
    store.values[{"Sonodrive", "Path", "plname"}] = fifo;
    // Opening a FIFO for reading normally waits for a writer, and none comes here. Both steps run
    // inside the check, since either could hang on it.
    fakes::expectPrompt(fifo, [&] {
        list.importedPlaylist = storedPlaylist(store);
        // With an empty name openPlaylist would ask for a file, which would spoil the check that
        // no dialog was shown.
        if (!list.importedPlaylist.isEmpty()) openPlaylist(ctx);
    });
    // As any unreadable playlist: the folder stays listed and no playlist is remembered.
    EXPECT_EQ(dialogs.shown.size(), 0u);
    EXPECT_EQ(list.entries(), (QStringList{"One.mp3", "Two.mp3", "Three.mp3"}));
    EXPECT_FALSE(list.playlistMode);
    EXPECT_EQ(list.importedPlaylist, "");
}

TEST_F(PlaylistActionsTest, ImportInPlaylistModeAsksAndKeepsStoredFolder) {
    dialogs.files.push_back(dir.write("a.m3u", "/a.mp3\r\n"));
    openPlaylist(ctx);
    // Forgets what the first import saved, so that only saves of the second one are seen.
    store.saved.clear();
    dialogs.files.push_back(dir.write("b.m3u", "/b.mp3\r\n"));
    openPlaylist(ctx);
    EXPECT_EQ(dialogs.count("open"), 2);
    EXPECT_EQ(list.entries(), QStringList{"/b.mp3"});
    EXPECT_TRUE(store.saved.empty());  // "path" is stored only when leaving folder mode
}

TEST_F(PlaylistActionsTest, ImportOfUnreadableFileChangesNothing) {
    dialogs.files.push_back(dir.path());  // a folder cannot be read as a playlist
    openPlaylist(ctx);
    EXPECT_EQ(list.entries(), (QStringList{"One.mp3", "Two.mp3", "Three.mp3"}));
    EXPECT_FALSE(list.playlistMode);
    EXPECT_EQ(list.importedPlaylist, "");
    // Focus goes back to the list even when the import fails.
    EXPECT_EQ(focusRequests, 1);
}

TEST_F(PlaylistActionsTest, ImportKeepsGoingWhenSettingsCannotBeSaved) {
    // Storing the shown folder is only a convenience for later, so its failure must not stop the
    // import.
    store.failSaves = true;
    dialogs.files.push_back(dir.write("a.m3u", "/a.mp3\r\n"));
    openPlaylist(ctx);
    EXPECT_TRUE(list.playlistMode);
}

TEST_F(PlaylistActionsTest, RelativeEntriesPlayFromThePlaylistsFolder) {
    const QString p = dir.write("sub/list.m3u", "songs/a.mp3\r\n/abs/b.mp3\r\n");
    dialogs.files.push_back(p);
    openPlaylist(ctx);
    EXPECT_EQ(list.entry(0), "songs/a.mp3");
    EXPECT_EQ(list.pathOf(0), dir.file("sub/songs/a.mp3"));
    EXPECT_EQ(list.pathOf(1), "/abs/b.mp3");
    // The update writes the text unchanged.
    updatePlaylist(ctx);
    EXPECT_EQ(readBytes(p), QByteArray("songs/a.mp3\r\n/abs/b.mp3\r\n"));
}

TEST_F(PlaylistActionsTest, ImportMovesDriveSelectorToThePlaylistsVolume) {
    FolderBrowser browser(list, store);
    browser.followProcessDirectory = false;
    // Not a real volume, so the check below passes only if the import has set the selector.
    browser.volumeRoot = "elsewhere";
    ctx.browser = &browser;
    dialogs.files.push_back(dir.write("a.m3u", "/a.mp3\r\n"));
    openPlaylist(ctx);
    EXPECT_EQ(browser.volumeRoot, FolderBrowser::volumeOf(dir.path()));
    // Moving the selector must not list a folder over the entries just imported.
    EXPECT_EQ(list.entries(), QStringList{"/a.mp3"});
}

TEST_F(PlaylistActionsTest, UpdateInFolderModeSaysNoPlaylist) {
    const QString p = dir.write("a.m3u", "keep\r\n");
    // A last playlist is known, so the refusal comes from folder mode alone, and the file must
    // stay as it was.
    list.lastPlaylist = p;
    updatePlaylist(ctx);
    ASSERT_EQ(dialogs.count("message"), 1);
    EXPECT_EQ(dialogs.shown[0].text, "No playlistfile opend");
    EXPECT_EQ(dialogs.shown[0].caption, "Blendwave");
    EXPECT_EQ(readBytes(p), QByteArray("keep\r\n"));
}

TEST_F(PlaylistActionsTest, UpdateAfterRemovalRewritesWithoutComments) {
    const QString p = dir.write("a.m3u", "#EXTM3U\r\n/a.mp3\r\n#x\r\n/b.mp3\r\n/c.mp3\r\n");
    dialogs.files.push_back(p);
    openPlaylist(ctx);
    // One value for each entry, true for those to remove: /b.mp3 goes. The comment lines were
    // never entries, so the rewritten file lacks them as well.
    list.removeWhere({false, true, false});
    updatePlaylist(ctx);
    EXPECT_EQ(readBytes(p), QByteArray("/a.mp3\r\n/c.mp3\r\n"));
}

// Adding moves lastPlaylist to b, although the editor here changes nothing. The update then
// replaces b's old entry with the two entries shown, while importedPlaylist still names a.
TEST_F(PlaylistActionsTest, UpdateWritesToFileOfLastAdd) {
    const QString a = dir.write("a.m3u", "/a.mp3\r\n/b.mp3\r\n");
    const QString b = dir.write("b.m3u", "/old.mp3\r\n");
    dialogs.files.push_back(a);
    openPlaylist(ctx);
    RecordingEditor editor;
    ctx.editor = &editor;
    dialogs.files.push_back(b);
    addToPlaylist(ctx);
    EXPECT_EQ(editor.opened, std::vector<QString>{b});
    updatePlaylist(ctx);
    EXPECT_EQ(readBytes(b), QByteArray("/a.mp3\r\n/b.mp3\r\n"));
    EXPECT_EQ(readBytes(a), QByteArray("/a.mp3\r\n/b.mp3\r\n"));
    EXPECT_EQ(list.importedPlaylist, a);
}

// No editor is set, so the command writes the selection itself, with the folder put before each
// name.
TEST_F(PlaylistActionsTest, AddWithoutEditorFillsAnEmptyPlaylist) {
    select({0, 2});
    const QString p = dir.file("new.m3u");
    dialogs.files.push_back(p);
    addToPlaylist(ctx);
    ASSERT_EQ(dialogs.count("save"), 1);
    EXPECT_EQ(dialogs.shown[0].text, "Add selected files to playlist (*.m3u)");
    EXPECT_EQ(readBytes(p), QByteArray("/music/One.mp3\r\n/music/Three.mp3\r\n"));
    EXPECT_EQ(list.lastPlaylist, p);
    EXPECT_EQ(dialogs.count("message"), 0);

    // Only comments counts as empty; the comments go.
    const QString q = dir.write("comments.m3u", "#EXTM3U\r\n  #x\r\n");
    dialogs.files.push_back(q);
    addToPlaylist(ctx);
    EXPECT_EQ(readBytes(q), QByteArray("/music/One.mp3\r\n/music/Three.mp3\r\n"));
}

// The blank second line makes the file count as filled, although an import would skip that line.
// The file is left alone and a message is shown, yet it still becomes the last playlist.
TEST_F(PlaylistActionsTest, AddWithoutEditorLeavesPlaylistWithEntries) {
    select({0});
    const QString p = dir.write("full.m3u", "#EXTM3U\r\n\r\n");  // an empty line is an entry
    dialogs.files.push_back(p);
    addToPlaylist(ctx);
    EXPECT_EQ(readBytes(p), QByteArray("#EXTM3U\r\n\r\n"));
    ASSERT_EQ(dialogs.count("message"), 1);
    EXPECT_EQ(dialogs.shown.back().text, kEditorNotAvailable);
    EXPECT_EQ(list.lastPlaylist, p);
}

// Playlist entries get no prefix, so rel/2.mp3 is written as it stands and not as a full path.
TEST_F(PlaylistActionsTest, AddInPlaylistModeWritesEntriesUnchanged) {
    dialogs.files.push_back(dir.write("a.m3u", "/x/1.mp3\r\nrel/2.mp3\r\n"));
    openPlaylist(ctx);
    list.setAllSelected(true);
    const QString p = dir.file("b.m3u");
    dialogs.files.push_back(p);
    addToPlaylist(ctx);
    EXPECT_EQ(readBytes(p), QByteArray("/x/1.mp3\r\nrel/2.mp3\r\n"));
    EXPECT_EQ(list.folder, "");
}

TEST_F(PlaylistActionsTest, AddCancelledChangesNothing) {
    list.lastPlaylist = "/before.m3u";
    addToPlaylist(ctx);
    clearPlaylistFile(ctx);
    EXPECT_EQ(list.lastPlaylist, "/before.m3u");
    // Clearing picks its file with the save dialog too, which makes two.
    EXPECT_EQ(dialogs.count("save"), 2);
}

TEST_F(PlaylistActionsTest, AddEditorFailureShowsListAgain) {
    RecordingEditor editor;
    editor.fail = true;
    ctx.editor = &editor;
    // Hidden beforehand, so that finding the list visible shows that the failure path brought it
    // back.
    list.visible = false;
    dialogs.files.push_back(dir.file("x.m3u"));
    addToPlaylist(ctx);
    EXPECT_TRUE(list.visible);
    EXPECT_EQ(focusRequests, 1);
    EXPECT_EQ(readBytes(dir.file("x.m3u")), QByteArray());  // created empty before opening
}

TEST_F(PlaylistActionsTest, QuickAddAppendsSelectionInBothModes) {
    // The last line has no line end, so one must be added before the first new entry; otherwise
    // both would run together in one line.
    const QString p = dir.write("last.m3u", "/old.mp3");
    list.lastPlaylist = p;
    select({0, 1});
    quickAdd(ctx);
    EXPECT_EQ(readBytes(p), QByteArray("/old.mp3\r\n/music/One.mp3\r\n/music/Two.mp3\r\n"));

    dialogs.files.push_back(dir.write("pl.m3u", "/p/a.mp3\r\n/p/b.mp3\r\n"));
    openPlaylist(ctx);
    // The import has just made pl.m3u the last playlist; this points quick add back to the first
    // file.
    list.lastPlaylist = p;
    list.setSelected(1, true);
    quickAdd(ctx);
    EXPECT_TRUE(readBytes(p).endsWith("/music/Two.mp3\r\n/p/b.mp3\r\n"));
}

TEST_F(PlaylistActionsTest, QuickAddCreatesMissingLastPlaylist) {
    list.lastPlaylist = dir.file("gone.m3u");
    select({2});
    quickAdd(ctx);
    EXPECT_EQ(readBytes(dir.file("gone.m3u")), QByteArray("/music/Three.mp3\r\n"));
}

// Without a last playlist the command goes through the add dialog, and that step already writes
// the selection to the new file. Appending afterwards as usual would write the entry a second
// time.
TEST_F(PlaylistActionsTest, QuickAddWithoutLastPlaylistAddsOnce) {
    select({1});
    const QString p = dir.file("first.m3u");
    dialogs.files.push_back(p);
    quickAdd(ctx);
    EXPECT_EQ(dialogs.count("save"), 1);
    EXPECT_EQ(readBytes(p), QByteArray("/music/Two.mp3\r\n"));  // once, not twice
    EXPECT_EQ(list.lastPlaylist, p);
}

// Clearing only touches the chosen file: the last playlist and the three entries shown stay as
// they were. A file that does not exist is created empty.
TEST_F(PlaylistActionsTest, ClearEmptiesOrCreates) {
    const QString p = dir.write("full.m3u", "/a.mp3\r\n");
    list.lastPlaylist = "/last.m3u";
    dialogs.files.push_back(p);
    clearPlaylistFile(ctx);
    EXPECT_EQ(dialogs.shown[0].text, "Clear playlistfile");
    EXPECT_EQ(readBytes(p), QByteArray());
    dialogs.files.push_back(dir.file("new.m3u"));
    clearPlaylistFile(ctx);
    EXPECT_EQ(readBytes(dir.file("new.m3u")), QByteArray());
    EXPECT_EQ(list.lastPlaylist, "/last.m3u");
    EXPECT_EQ(list.count(), 3);
    EXPECT_EQ(focusRequests, 2);
}
