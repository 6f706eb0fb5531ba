/*
 * Runs a PlaylistEditor against real files in a temporary directory, with a FileList supplying the
 * selection to insert and fake dialogs collecting the messages. The usual path is to write a
 * playlist, load it with setPlaylistFile, show and activate the editor, pick an entry with
 * entryClicked and run one edit. There is no save step: an edit reaches the disk at once, so the
 * tests compare the entries in memory with the bytes in the file. The callbacks given to the
 * editor log "hide", "show" and "add", which makes the order of its calls to the outside testable.
 */
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "library/file_list.h"
#include "library/playlist_editor.h"
#include "library/playlist_file.h"
#include "tests/fakes/fake_dialogs.h"

using library::FileList;
using library::PlaylistEditor;

namespace {

// Returns a marker instead of failing, so an unreadable file shows up as a plain mismatch in the
// caller's comparison.
QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return "<unreadable>";
    return f.readAll();
}

// ASSERT_TRUE needs a function returning void, which is why playlist() wraps this one to hand back
// the path. A failed assertion leaves only this function; the caller runs on.
void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// The bytes the editor writes for these entries.
QByteArray crlf(const QStringList& lines) {
    QByteArray out;
    // The last line gets its CRLF too, and an empty entry becomes a bare CRLF. An empty list gives
    // no bytes at all.
    for (const QString& l : lines) out += l.toUtf8() + "\r\n";
    return out;
}

class PlaylistEditorTest : public ::testing::Test {
  protected:
    PlaylistEditorTest()
        : editor(list, dialogs,
                 {[this] { events.push_back("hide"); }, [this] { events.push_back("show"); },
                  [this] { events.push_back("add"); }}) {
        // Folder mode in /music with x.mp3 and y.mp3 selected, skip.mp3 between them not.
        list.setEntries({"x.mp3", "skip.mp3", "y.mp3"});
        list.setSelected(0, true);
        list.setSelected(2, true);
        list.folderOfLister = "/music";
    }

    QString playlist(const QByteArray& bytes, const QString& name = "p.m3u") {
        const QString p = dir.filePath(name);
        writeAll(p, bytes);
        return p;
    }
    // Loads the playlist and opens the editor as the add action does.
    void open(const QString& path) {
        // Loading comes first because it decides what activate() does: a playlist without entries
        // is filled during the load, and activate() then closes the editor.
        editor.setPlaylistFile(path);
        editor.show();
        editor.activate();
    }

    QTemporaryDir dir;
    FileList list;
    fakes::FakeDialogs dialogs;
    std::vector<std::string> events;
    // Declared last because members are constructed in declaration order: the constructor takes
    // list and dialogs, and the callbacks write to events. It is also destroyed first, while those
    // still exist.
    PlaylistEditor editor;
};

const QStringList kABC{"A", "B", "C"};

// B has index 1 in A, B, C. The selection goes in as one block in list order, and the unselected
// skip.mp3 stays out. Inserting clears the editor's own selection (-1), while replacing keeps
// index 1, which is then x.mp3. With nothing selected, replacing amounts to removing B, and index
// 1 is then C.
TEST_F(PlaylistEditorTest, MenuOnB_PlacesTheSelectionAsOneBlock) {
    enum class Op { Before, After, Replace };
    struct Case {
        const char* name;
        Op op;
        bool withSelection;
        QStringList entries;
        int listIndex;  // selected in the editor afterwards
    } cases[] = {
        {"after", Op::After, true, {"A", "B", "/music/x.mp3", "/music/y.mp3", "C"}, -1},
        {"before", Op::Before, true, {"A", "/music/x.mp3", "/music/y.mp3", "B", "C"}, -1},
        {"replace", Op::Replace, true, {"A", "/music/x.mp3", "/music/y.mp3", "C"}, 1},
        {"replace, nothing selected", Op::Replace, false, {"A", "C"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The list belongs to the fixture, so this deselection lasts into later rounds. The case
        // that needs it therefore has to stay last.
        if (!c.withSelection) list.setAllSelected(false);
        // Writing the same file again truncates it, so each round starts from A, B, C whatever the
        // round before left behind.
        const QString p = playlist("#EXTM3U\r\nA\r\nB\r\nC\r\n");
        open(p);
        ASSERT_TRUE(editor.visible);
        ASSERT_TRUE(editor.entryClicked(1));  // B
        switch (c.op) {
            case Op::Before:
                editor.insertBefore();
                break;
            case Op::After:
                editor.insertAfter();
                break;
            case Op::Replace:
                editor.replaceEntry();
                break;
        }
        EXPECT_EQ(editor.playlistEntries, c.entries);
        EXPECT_EQ(readAll(p), crlf(c.entries));  // comments are gone after the first change
        EXPECT_EQ(editor.listIndex, c.listIndex);
        EXPECT_TRUE(dialogs.shown.empty());
        editor.close();
    }
}

// Unlike replacing, removing leaves no entry selected, so a further edit needs a new click.
TEST_F(PlaylistEditorTest, Remove_RewritesWithoutTheClickedEntry) {
    const QString p = playlist(crlf(kABC));
    open(p);
    editor.entryClicked(2);
    editor.removeEntry();
    EXPECT_EQ(editor.playlistEntries, (QStringList{"A", "B"}));
    EXPECT_EQ(readAll(p), crlf({"A", "B"}));
    EXPECT_EQ(editor.listIndex, -1);
}

TEST_F(PlaylistEditorTest, EmptyOrCommentsOnly_ReceivesTheSelectionAndCloses) {
    // The second playlist has an indented comment and a last line without a line end; neither may
    // count as an entry.
    for (const QByteArray& bytes : {QByteArray(), QByteArray("#EXTM3U\r\n  # note\n#x")}) {
        SCOPED_TRACE(bytes.toStdString());
        // The log belongs to the fixture and would otherwise still hold the events of the first
        // round.
        events.clear();
        const QString p = playlist(bytes);
        editor.setPlaylistFile(p);
        // Written while loading, before the editor is even shown.
        EXPECT_EQ(readAll(p), crlf({"/music/x.mp3", "/music/y.mp3"}));
        EXPECT_TRUE(editor.wasEmpty);
        editor.show();
        editor.activate();
        // The selection has already been written, so activating closes the editor instead of
        // offering entries to click. The main window is still hidden and shown once each, as the
        // event log below confirms.
        EXPECT_FALSE(editor.visible);
        EXPECT_EQ(editor.caption, p);
        EXPECT_EQ(events, (std::vector<std::string>{"hide", "show"}));
    }
}

TEST_F(PlaylistEditorTest, EmptyPlaylistWithAfter_NoPlaceholderIsWritten) {
    // Emptied by the user, then filled again: the reference entry an empty list needs is never
    // written, before or after.
    const QString p = playlist(crlf({"A"}));
    open(p);
    for (bool after : {false, true}) {
        // In the second round the list is already empty here, so index 0 names no entry and the
        // removal has to leave the list empty.
        editor.entryClicked(0);
        editor.removeEntry();
        ASSERT_TRUE(editor.playlistEntries.isEmpty());
        editor.insertSelection(after);
        EXPECT_EQ(readAll(p), crlf({"/music/x.mp3", "/music/y.mp3"}));
        // Index 0 twice: once x.mp3 is gone, y.mp3 has moved up into its place. This empties the
        // list for the next round.
        for (int i = 0; i < 2; ++i) {
            editor.entryClicked(0);
            editor.removeEntry();
        }
    }
}

// Covers mixed line ends and a last line without one. Blanks around a path are dropped and comment
// lines skipped, but a blank line stays as an empty entry, so three entries come from five lines.
TEST_F(PlaylistEditorTest, Loading_TrimsSkipsCommentsKeepsEmptyLines) {
    const QString p = playlist("#EXTM3U\r\n   /m/A.mp3   \r\n\r\n#EXTINF:1,B\n/m/B.mp3");
    open(p);
    EXPECT_EQ(editor.playlistEntries, (QStringList{"/m/A.mp3", "", "/m/B.mp3"}));
    EXPECT_FALSE(editor.wasEmpty);
    EXPECT_EQ(editor.caption, p);  // the path as soon as the editor is active
    EXPECT_EQ(readAll(p), QByteArray("#EXTM3U\r\n   /m/A.mp3   \r\n\r\n#EXTINF:1,B\n/m/B.mp3"))
        << "loading alone writes nothing";
}

TEST_F(PlaylistEditorTest, EmptyLine_SurvivesEveryRewrite) {
    const QString p = playlist("A\r\n\r\nB\r\n");
    open(p);
    editor.entryClicked(0);
    editor.insertAfter();
    EXPECT_EQ(readAll(p), crlf({"A", "/music/x.mp3", "/music/y.mp3", "", "B"}));
    // Index 1 is now the x.mp3 just inserted.
    editor.entryClicked(1);
    editor.removeEntry();
    EXPECT_EQ(readAll(p), crlf({"A", "/music/y.mp3", "", "B"}));
    // Index 1 is now y.mp3, so replacing it with the selection brings x.mp3 back in front of it.
    editor.entryClicked(1);
    editor.replaceEntry();
    EXPECT_EQ(readAll(p), crlf({"A", "/music/x.mp3", "/music/y.mp3", "", "B"}));
    // The empty line counts as an entry: A 0, x.mp3 1, y.mp3 2, empty 3, B 4.
    editor.entryClicked(4);
    editor.insertBefore();
    EXPECT_EQ(readAll(p),
              crlf({"A", "/music/x.mp3", "/music/y.mp3", "", "/music/x.mp3", "/music/y.mp3", "B"}));
}

// In playlist mode the selected entries are paths already. They go in unchanged, the relative one
// too, although folderOfLister still holds "/music".
TEST_F(PlaylistEditorTest, PlaylistMode_InsertsEntriesWithoutPrefix) {
    list.setEntries({"/other/p.mp3", "rel/q.mp3"});
    list.setAllSelected(true);
    list.playlistMode = true;
    const QString p = playlist(crlf(kABC));
    open(p);
    editor.entryClicked(0);
    editor.insertAfter();
    EXPECT_EQ(readAll(p), crlf({"A", "/other/p.mp3", "rel/q.mp3", "B", "C"}));
}

// The separator is added only where the folder lacks it: "/music" and "/music/" both give
// "/music/x.mp3".
TEST_F(PlaylistEditorTest, FolderEndingInSlash_GetsNoSecondSlash) {
    list.folderOfLister = "/music/";
    const QString p = playlist(crlf({"A"}));
    open(p);
    editor.entryClicked(0);
    editor.insertAfter();
    EXPECT_EQ(editor.playlistEntries, (QStringList{"A", "/music/x.mp3", "/music/y.mp3"}));
}

TEST_F(PlaylistEditorTest, UnwritablePlaylist_MessageAndUnchangedList) {
    // The playlist's folder turns into a regular file while the editor is open: no write can
    // succeed there, for root neither.
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    const QString p = playlist(crlf(kABC), "sub/p.m3u");
    open(p);
    const QString sub = dir.filePath("sub"), moved = dir.filePath("sub.moved");
    ASSERT_TRUE(QDir().rename(sub, moved));
    writeAll(sub, "not a folder");

    // Pointers to members let all four edits run through the same checks.
    const std::vector<void (PlaylistEditor::*)()> ops = {
        &PlaylistEditor::insertBefore, &PlaylistEditor::insertAfter, &PlaylistEditor::replaceEntry,
        &PlaylistEditor::removeEntry};
    for (std::size_t i = 0; i < ops.size(); ++i) {
        SCOPED_TRACE(i);
        editor.entryClicked(1);
        (editor.*ops[i])();
        // A failed write must not leave the edit in memory. Entries and selected index stay as
        // they were, so each operation starts from A, B, C again.
        EXPECT_EQ(editor.playlistEntries, kABC);
        EXPECT_EQ(editor.listIndex, 1);
        // Exactly one message per failed edit: the count is 1 after the first operation and 4
        // after the last.
        ASSERT_EQ(dialogs.count("message"), static_cast<int>(i) + 1);
        EXPECT_EQ(dialogs.shown.back().icon, platform::MessageIcon::Critical);
        EXPECT_TRUE(dialogs.shown.back().text.contains(p));
    }
    EXPECT_TRUE(editor.visible);

    // Back in place, the file is as it was.
    ASSERT_TRUE(QFile::remove(sub));
    ASSERT_TRUE(QDir().rename(moved, sub));
    EXPECT_EQ(readAll(p), crlf(kABC));
}

// A missing file and a folder both make the load throw. The path and entries of the playlist
// loaded before must survive, so the editor still matches the file it names.
TEST_F(PlaylistEditorTest, UnreadablePlaylist_ThrowsAndKeepsTheEditor) {
    const QString p = playlist(crlf(kABC));
    open(p);
    EXPECT_THROW(editor.setPlaylistFile(dir.filePath("missing.m3u")), library::PlaylistError);
    EXPECT_THROW(editor.setPlaylistFile(dir.path()), library::PlaylistError);
    EXPECT_EQ(editor.playlistFile, p);
    EXPECT_EQ(editor.playlistEntries, kABC);
}

// The order matters: closing brings the main window back before the add action runs. Closing also
// empties the entries.
TEST_F(PlaylistEditorTest, NextM3U_ClosesThenRunsTheAddAction) {
    open(playlist(crlf(kABC)));
    editor.nextPlaylist();
    EXPECT_FALSE(editor.visible);
    EXPECT_TRUE(editor.playlistEntries.isEmpty());
    EXPECT_EQ(events, (std::vector<std::string>{"hide", "show", "add"}));
}

TEST_F(PlaylistEditorTest, Unload_ShowsTheMainWindowOnce) {
    open(playlist(crlf(kABC)));
    editor.close();
    editor.close();  // e.g. the close box, then the app closing the editor again
    EXPECT_EQ(events, (std::vector<std::string>{"hide", "show"}));
}

// Three entries make 0 to 2 valid. The return value tells the caller whether to open the menu.
TEST_F(PlaylistEditorTest, EntryClicked_OutsideTheEntries_OpensNoMenu) {
    open(playlist(crlf(kABC)));
    EXPECT_FALSE(editor.entryClicked(-1));
    EXPECT_FALSE(editor.entryClicked(3));
    EXPECT_TRUE(editor.entryClicked(2));
    EXPECT_EQ(editor.listIndex, 2);
}

}  // namespace
