// Drops on the main window: what each kind of item does, and that the first item decides.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>

#include "desktop/drops.h"
#include "library/file_list.h"
#include "library/folder_browser.h"
#include "library/playlist_actions.h"
#include "player/player.h"
#include "tests/fakes/fake_audio_graph.h"
#include "tests/fakes/fake_dialogs.h"
#include "tests/fakes/fake_random.h"
#include "tests/fakes/fake_settings_store.h"

namespace {

using desktop::Drop;
using desktop::DropKind;

// A real folder on disk with one item of each kind that a drop can meet. Apart from mix.m3u the
// files are empty, so what a drop is taken for cannot depend on audio content.
struct Music {
    QTemporaryDir tmp;
    // Initialised from tmp, so it must stay declared after it. The whole tree is removed when tmp
    // is destroyed.
    QString folder = tmp.path() + "/Music";
    Music() {
        QDir().mkpath(folder + "/Albums");
        for (const char* f :
             {"a.mp3", "B Side.WAV", "notes.txt", ".hidden.mp3", "mix.m3u", "Mix.M3U", "cover.jpg"})
            touch(folder + "/" + f);
        // Fills the playlist that the loop above created empty. Mix.M3U stays empty and is a
        // separate file, which needs a file system that tells upper from lower case.
        QFile m(folder + "/mix.m3u");
        m.open(QIODevice::WriteOnly);
        m.write((folder + "/a.mp3\n" + folder + "/B Side.WAV\n").toUtf8());
    }
    // Opening for writing creates the file, and the temporary QFile closes it at the end of the
    // statement.
    static void touch(const QString& path) { QFile(path).open(QIODevice::WriteOnly); }
    // The name is not checked for existence, so tests can also ask for a missing file. An empty
    // name gives the folder itself with a trailing slash.
    QUrl url(const QString& name) const { return QUrl::fromLocalFile(folder + "/" + name); }
};

TEST(Drops, FirstItemDecides) {
    Music m;
    struct Case {
        const char* name;
        QList<QUrl> urls;
        // Left as {} in the rows that must be refused, which is the value of a default Drop.
        Drop expected;
    };
    const QString f = m.folder;
    for (const Case& c : {
             Case{"audio file", {m.url("a.mp3")}, {DropKind::AudioFile, f + "/a.mp3"}},
             Case{"audio, any case",
                  {m.url("B Side.WAV")},
                  {DropKind::AudioFile, f + "/B Side.WAV"}},
             Case{"folder", {m.url("Albums")}, {DropKind::Folder, f + "/Albums"}},
             Case{"folder with a trailing slash",
                  {QUrl::fromLocalFile(f + "/Albums/")},
                  {DropKind::Folder, f + "/Albums"}},
             Case{"playlist", {m.url("mix.m3u")}, {DropKind::Playlist, f + "/mix.m3u"}},
             Case{"playlist, any case", {m.url("Mix.M3U")}, {DropKind::Playlist, f + "/Mix.M3U"}},
             Case{"several: the first is a folder",
                  {m.url("Albums"), m.url("a.mp3")},
                  {DropKind::Folder, f + "/Albums"}},
             Case{"several: the first is refused", {m.url("notes.txt"), m.url("a.mp3")}, {}},
             Case{"not an audio file", {m.url("cover.jpg")}, {}},
             Case{"hidden: the lister leaves it out", {m.url(".hidden.mp3")}, {}},
             Case{"missing", {m.url("gone.mp3")}, {}},
             Case{"not a local file", {QUrl("https://example.invalid/a.mp3")}, {}},
             Case{"nothing", {}, {}},
         }) {
        SCOPED_TRACE(c.name);
        // Compares kind and path together: the path keeps the case of the file's name and loses a
        // folder's trailing slash.
        EXPECT_EQ(desktop::classifyDrop(c.urls), c.expected);
    }
}

// The real list, browser and player on fake graphs, dialogs, store and clock. The order of the
// members matters: graphs takes time, browser takes list and store, and player and the drop
// targets take what stands above them, so each must be built before its users and destroyed after
// them.
struct World {
    Music m;
    platform::VirtualTime time;
    fakes::FakeAudioGraphFactory graphs{time};
    fakes::FakeSettingsStore store;
    fakes::FakeRandom random;
    fakes::FakeDialogs dialogs;
    library::FileList list;
    library::FolderBrowser browser{list, store};
    player::Player player{list, graphs, random, dialogs, time};
    library::PlaylistDialogState playlistDialog;
    // Records each file handed to the import callback, so a test can tell that no import was even
    // tried.
    QStringList imported;
    // The import as the program wires it.
    desktop::DropTargets to{player, list, browser, [this](const QString& file) {
                                imported << file;
                                library::PlaylistContext ctx{list,           dialogs, store,
                                                             playlistDialog, nullptr, &browser};
                                library::importPlaylist(ctx, file);
                            }};
    World() {
        browser.followProcessDirectory = false;
        browser.currentDirectory = m.tmp.path();
        // Starts in the parent of the music folder, which holds no songs itself. Entries seen
        // after a drop therefore come from the drop.
        browser.openFolder(m.tmp.path());
        player.restoreDisplayDefaults();
        // A mode other than plain single play, so that the audio drop can be seen to leave it
        // alone.
        player.selectMode(player::PlayMode::Random);
    }
    // The files of the graphs running now; an empty list means silence.
    QStringList playing() const {
        QStringList out;
        for (auto& g : graphs.runningGraphs()) out << g->file;
        return out;
    }
};

// As the command line's file: its folder listed, the file selected and started, and the mode
// left as it was.
TEST(Drops, AudioFile_ListsItsFolderAndPlaysItInTheCurrentMode) {
    World w;
    desktop::applyDrop(desktop::classifyDrop({w.m.url("B Side.WAV")}), w.to);
    // Text, picture, playlists and the hidden file are left out. a.mp3 comes before B Side.WAV
    // although a capital B sorts first by character code, so the order ignores case and the
    // dropped file has index 1.
    EXPECT_EQ(w.list.entries(), (QStringList{"a.mp3", "B Side.WAV"}));
    EXPECT_FALSE(w.list.playlistMode);
    EXPECT_EQ(w.playing(), QStringList{w.m.folder + "/B Side.WAV"});
    EXPECT_EQ(w.list.listIndex(), 1);
    EXPECT_EQ(w.player.state().title, "B Side");
    EXPECT_EQ(w.player.state().Mode, player::PlayMode::Random);
}

TEST(Drops, Folder_IsAFolderChange_LeavesPlaylistModeAndPlaysNothing) {
    World w;
    // Set directly, without an import, to stand for a shown playlist that the folder drop has to
    // leave.
    w.list.playlistMode = true;
    w.list.importedPlaylist = w.m.folder + "/mix.m3u";
    // The empty name makes the URL of the music folder with a trailing slash; the folder checked
    // below has none.
    desktop::applyDrop(desktop::classifyDrop({w.m.url("")}), w.to);
    EXPECT_FALSE(w.list.playlistMode);
    EXPECT_TRUE(w.list.importedPlaylist.isEmpty());
    EXPECT_EQ(w.list.entries(), (QStringList{"a.mp3", "B Side.WAV"}));
    EXPECT_EQ(w.list.folderOfLister, w.m.folder);
    EXPECT_TRUE(w.playing().isEmpty());
}

// Imported as the import does, without its dialog, also while another playlist is shown
// (where the menu's import asks for the file).
TEST(Drops, Playlist_IsImportedWithoutADialog) {
    for (bool inPlaylistMode : {false, true}) {
        SCOPED_TRACE(inPlaylistMode ? "playlist shown" : "folder shown");
        World w;
        // Mix.M3U is empty, so on the second pass the two entries can only come from the drop that
        // follows.
        if (inPlaylistMode) desktop::applyDrop(desktop::classifyDrop({w.m.url("Mix.M3U")}), w.to);
        desktop::applyDrop(desktop::classifyDrop({w.m.url("mix.m3u")}), w.to);
        EXPECT_TRUE(w.list.playlistMode);
        EXPECT_EQ(w.list.importedPlaylist, w.m.folder + "/mix.m3u");
        // Playlist entries are full paths, while a folder listing holds bare names.
        EXPECT_EQ(w.list.entries(),
                  (QStringList{w.m.folder + "/a.mp3", w.m.folder + "/B Side.WAV"}));
        EXPECT_TRUE(w.dialogs.shown.empty());
        EXPECT_TRUE(w.playing().isEmpty());
    }
}

TEST(Drops, Refused_ChangesNothingAndSaysNothing) {
    World w;
    const QStringList before = w.list.entries();
    // All three go to the same world one after another, so a change made by one of them would
    // still show in the checks after the loop.
    for (const QUrl& u : {w.m.url("cover.jpg"), w.m.url(".hidden.mp3"), QUrl("https://x.invalid/")})
        desktop::applyDrop(desktop::classifyDrop({u}), w.to);
    EXPECT_TRUE(w.imported.isEmpty());
    EXPECT_EQ(w.list.entries(), before);
    EXPECT_TRUE(w.playing().isEmpty());
    EXPECT_TRUE(w.dialogs.shown.empty());
}

// URLs no file manager sends, and files that are no songs: refused, without opening anything
// (a FIFO opened for reading would wait for a writer).
TEST(Drops, OddUrlsAndFiles_Refused) {
    Music m;
    // The name ends in .mp3, so it would pass by its extension; only the file's type can rule it
    // out.
    const QString fifo = m.folder + "/pipe.mp3";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString cwd = QDir::currentPath();
    // Makes "a.mp3" an existing file relative to the current directory. The relative URL below
    // must then be refused for its form, not because nothing is found.
    ASSERT_TRUE(QDir::setCurrent(m.folder));
    struct Case {
        const char* name;
        QUrl url;
    };
    // Several rows are built around the real a.mp3. With the NUL, for example, a path cut at that
    // character would name the existing song, so the whole path has to be refused.
    for (const Case& c : {
             Case{"empty", QUrl()},
             Case{"invalid", QUrl("file://[::1")},
             Case{"a relative path", QUrl("file:a.mp3")},
             Case{"another host", QUrl("file://elsewhere" + m.folder + "/a.mp3")},
             Case{"a NUL", QUrl("file://" + m.folder + "/a.mp3%00.txt")},
             Case{"a FIFO", QUrl::fromLocalFile(fifo)},
             Case{"a device", QUrl::fromLocalFile("/dev/zero")},
             Case{"data", QUrl("data:audio/mpeg;base64,AAAA")},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(desktop::classifyDrop({c.url}), Drop{});
    }
    // The current directory belongs to the whole process, and this folder is deleted when the test
    // ends, so later tests need the old one back.
    QDir::setCurrent(cwd);
    // The host name localhost still means this machine, unlike the other host refused above.
    EXPECT_EQ(desktop::localPathOf(QUrl("file://localhost" + m.folder + "/a.mp3")),
              m.folder + "/a.mp3");
}

// Only the first of many decides; the rest are not looked at. The window reads the URLs from the
// drag's data as below.
TEST(Drops, TenThousandUrls_OnlyTheFirstLookedAt) {
    Music m;
    QList<QUrl> urls{m.url("a.mp3")};
    // None of these files exists, so looking at each would cost ten thousand checks on disk.
    for (int i = 0; i < 10000; ++i) urls << m.url(QString("missing %1.mp3").arg(i));
    QMimeData data;
    data.setUrls(urls);
    QElapsedTimer clock;
    // Started before data.urls() is called, so the limit covers unpacking the whole list as well
    // as the classification.
    clock.start();
    EXPECT_EQ(desktop::classifyDrop(data.urls()), (Drop{DropKind::AudioFile, m.folder + "/a.mp3"}));
    EXPECT_LT(clock.elapsed(), 100);
}

// Drag data that is not a list of URLs, or a list of bytes that are no URLs: nothing accepted.
TEST(Drops, OddMimeData_Refused) {
    QMimeData text;
    // The text looks like the path of a song, but plain text is not a URL list, so urls() gives
    // nothing to classify.
    text.setText("/music/a.mp3");
    EXPECT_EQ(desktop::classifyDrop(text.urls()), Drop{});
    QMimeData junk;
    // The length is given because the third byte is a NUL, where a plain string constructor would
    // stop. It counts 4 bytes, 4 of line ends, 8 of comment, 2 of line end and 4 colons: 22.
    junk.setData("text/uri-list", QByteArray("\xff\xfe\x00\x01\r\n\r\n#comment\r\n::::", 22));
    EXPECT_EQ(desktop::classifyDrop(junk.urls()), Drop{});
    QMimeData empty;
    empty.setData("text/uri-list", "");
    EXPECT_EQ(desktop::classifyDrop(empty.urls()), Drop{});
}

// A file that goes between the look and the drop plays nothing and says nothing.
TEST(Drops, FileGoneBeforeTheDrop_PlaysNothing) {
    World w;
    // The result is kept, not recomputed, so it still says AudioFile with a path after the file is
    // gone. applyDrop() has to cope with that itself.
    const Drop d = desktop::classifyDrop({w.m.url("a.mp3")});
    ASSERT_EQ(d.kind, DropKind::AudioFile);
    ASSERT_TRUE(QFile::remove(d.path));
    desktop::applyDrop(d, w.to);
    EXPECT_TRUE(w.playing().isEmpty());
    EXPECT_TRUE(w.dialogs.shown.empty());
}

}  // namespace
