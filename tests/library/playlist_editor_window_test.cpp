/*
 * Tests the widget around the playlist editor by sending it mouse clicks, key presses and menu
 * actions. edit() loads a file and shows the window; a click or key press that selects an entry
 * opens the menu, and the menu's actions change the file and refill the visible list. Two fixture
 * variables stand in for the application: mainVisible follows the hide and show callbacks, and
 * adds counts runs of the add action.
 */
#include <gtest/gtest.h>
#include <QAction>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "library/file_list.h"
#include "library/playlist_editor_window.h"
#include "library/playlist_file.h"
#include "tests/fakes/fake_dialogs.h"
#include "tests/text_fit.h"

using library::PlaylistEditorWindow;

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Uses EXPECT_TRUE because ASSERT_TRUE cannot be used in a function that returns a value.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString p = dir.filePath(name);
    QFile f(p);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return p;
}

QStringList shownEntries(const QListWidget* l) {
    QStringList out;
    for (int i = 0; i < l->count(); ++i) out << l->item(i)->text();
    return out;
}

class PlaylistEditorWindowTest : public ::testing::Test {
  protected:
    PlaylistEditorWindowTest()
        : window(list, dialogs,
                 {[this] { mainVisible = false; }, [this] { mainVisible = true; },
                  [this] { ++adds; }}) {
        list.setEntries({"x.mp3", "y.mp3"});
        list.setAllSelected(true);
        list.folderOfLister = "/music";
    }

    QTemporaryDir dir;
    library::FileList list;
    fakes::FakeDialogs dialogs;
    bool mainVisible = true;
    int adds = 0;
    // Declared last, since it takes list and dialogs and its callbacks write to mainVisible and
    // adds; these must exist before it and outlive it.
    PlaylistEditorWindow window;
};

TEST_F(PlaylistEditorWindowTest, Edit_ShowsTheEntriesUnderThePlaylistPath) {
    EXPECT_EQ(window.windowTitle(), "Add files to playlist");
    const QString p = writeFile(dir, "p.m3u", "A\r\n\r\nB\r\n");
    window.edit(p);
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(mainVisible);
    EXPECT_EQ(window.windowTitle(), p);
    EXPECT_EQ(shownEntries(window.entryList()), (QStringList{"A", "", "B"}));
    EXPECT_EQ(window.entryList()->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(window.entryList()->geometry(), QRect(0, 0, 417, 238));

    auto* label = window.findChild<QLabel*>("hintLabel");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "Click on a file to add the file(s)");
    EXPECT_TRUE(label->font().bold());
    EXPECT_EQ(window.nextButton()->text(), "Next M3U");
    // Only the arrangement is checked here, not exact positions: the hint is left of the button
    // and not above the bottom of the list.
    EXPECT_LT(label->geometry().right(), window.nextButton()->geometry().left());
    EXPECT_GE(label->geometry().top(), window.entryList()->geometry().bottom());

    QStringList captions;
    for (QAction* a : window.menu()->actions()) captions << a->text();
    EXPECT_EQ(captions, (QStringList{"Add files before this file", "Add files after this file",
                                     "Replace file", "Remove from list"}));

    // The macro is a string literal, joined with the file name at compile time. The picture goes
    // to the build directory; only saving it is checked, not its content.
    const QString png = QStringLiteral(BLENDWAVE_BINARY_DIR "/playlist_editor.png");
    EXPECT_TRUE(window.grab().save(png)) << png.toStdString();
}

TEST_F(PlaylistEditorWindowTest, ClickOnAnEntry_OpensTheMenuWhoseItemsEditTheFile) {
    const QString p = writeFile(dir, "p.m3u", "A\r\nB\r\n");
    window.edit(p);
    QListWidget* l = window.entryList();
    const QRect r = l->visualItemRect(l->item(0));
    // visualItemRect gives viewport coordinates, so the click has to go to the viewport and not to
    // the list widget itself.
    QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_TRUE(window.menu()->isVisible());
    EXPECT_EQ(window.editor().listIndex, 0);

    window.menu()->findChild<QAction*>("insertAfter")->trigger();
    EXPECT_EQ(readAll(p), QByteArray("A\r\n/music/x.mp3\r\n/music/y.mp3\r\nB\r\n"));
    EXPECT_EQ(shownEntries(l), (QStringList{"A", "/music/x.mp3", "/music/y.mp3", "B"}));
    window.menu()->hide();

    // Moving the selection with the keyboard opens the menu too.
    l->setFocus();
    l->setCurrentRow(1);
    // Hidden again so that the check below can only pass if the key press itself opens the menu.
    window.menu()->hide();
    // Down moves from row 1 to row 2, which is y.mp3, so the removal below leaves A, x.mp3 and B.
    QTest::keyClick(l, Qt::Key_Down);
    EXPECT_EQ(window.editor().listIndex, 2);
    EXPECT_TRUE(window.menu()->isVisible());
    window.menu()->findChild<QAction*>("removeEntry")->trigger();
    EXPECT_EQ(shownEntries(l), (QStringList{"A", "/music/x.mp3", "B"}));
}

// The selection is written during the load and the editor closes itself, so after edit() the main
// window is visible again and the file holds both paths.
TEST_F(PlaylistEditorWindowTest, EmptyPlaylist_NeverShowsTheEditor) {
    const QString p = writeFile(dir, "new.m3u", "");
    window.edit(p);
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(mainVisible);
    EXPECT_EQ(readAll(p), QByteArray("/music/x.mp3\r\n/music/y.mp3\r\n"));
}

// Closing the widget must also close the editor inside it, because that is what runs the callback
// that shows the main window.
TEST_F(PlaylistEditorWindowTest, CloseFromTheApp_ClosesTheEditorAndShowsTheMain) {
    window.edit(writeFile(dir, "p.m3u", "A\r\n"));
    ASSERT_FALSE(mainVisible);
    window.close();
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.editor().visible);
    EXPECT_TRUE(mainVisible);
}

TEST_F(PlaylistEditorWindowTest, NextM3U_ClosesAndRunsTheAddAction) {
    window.edit(writeFile(dir, "p.m3u", "A\r\n"));
    QTest::mouseClick(window.nextButton(), Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(mainVisible);
    EXPECT_EQ(adds, 1);
}

// The exception leaves edit() with the main window still visible; otherwise a failed load would
// leave the user without a window.
TEST_F(PlaylistEditorWindowTest, UnreadablePlaylist_ThrowsAndShowsNothing) {
    EXPECT_THROW(window.edit(dir.filePath("missing.m3u")), library::PlaylistError);
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(mainVisible);
}

// Each misfit is added as a failure of its own, so one run lists them all instead of stopping at
// the first.
TEST_F(PlaylistEditorWindowTest, EveryCaption_FitsItsBox) {
    window.edit(writeFile(dir, "p.m3u", "A\r\nB\r\n"));
    for (const std::string& misfit : testing_fit::misfits(window)) ADD_FAILURE() << misfit;
}

}  // namespace
