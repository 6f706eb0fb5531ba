#include "library/playlist_actions.h"

#include <QFile>
#include <QFileInfo>
#include <exception>

#include "library/file_list.h"
#include "library/folder_browser.h"
#include "library/folder_scan.h"
#include "library/playlist_editor_launcher.h"
#include "library/playlist_file.h"
#include "platform/dialogs.h"
#include "platform/settings_store.h"

namespace library {

namespace {

const QString kPathApp = QStringLiteral("Sonodrive");
const QString kPathSection = QStringLiteral("Path");

bool fileExists(const QString& path) {
    const QFileInfo info(path);
    return !path.isEmpty() && info.exists() && !info.isDir();
}

// The selected entries as playlist lines: the prefix followed by each entry text.
QStringList selectionLines(const FileList& list) {
    const QString prefix = list.addPrefix();
    QStringList out;
    for (int i : list.selectedIndices()) out << prefix + list.entry(i);
    return out;
}

// The editor's rule for a playlist without entries (comment lines do not count, empty lines
// do): the selection becomes the whole playlist.
bool fillIfEmpty(const FileList& list, const QString& file) {
    for (const QString& line : readPlaylistLines(file))
        if (!isComment(trimSpaces(line))) return false;
    writePlaylist(file, selectionLines(list));
    return true;
}

}  // namespace

QString storedPlaylist(const platform::SettingsStore& store) {
    const QString name = store.get(kPathApp, kPathSection, QStringLiteral("plname"), QString());
    return fileExists(name) ? name : QString();
}

namespace {

// The import of the playlist now in importedPlaylist; `before` is what it held, kept when the
// file cannot be read in playlist mode.
void importChosen(PlaylistContext& ctx, const QString& before) {
    FileList& list = ctx.list;
    const QString file = list.importedPlaylist;
    ctx.fileDialog.fileName = file;
    if (!list.playlistMode) {
        try {
            ctx.store.save(kPathApp, kPathSection, QStringLiteral("path"), list.folderOfLister);
        } catch (const platform::SettingsError&) {
            // The import does not depend on it; the folder is only remembered for later.
        }
    }
    if (ctx.browser) ctx.browser->volumeRoot = FolderBrowser::volumeOf(file);

    QStringList lines;
    try {
        lines = readPlaylistLines(file);
    } catch (const PlaylistError&) {
        // The list stays as it was, and so does what it shows.
        list.importedPlaylist = list.playlistMode ? before : QString();
        list.requestFocus();
        return;
    }
    list.visible = false;
    list.setEntries(importEntries(lines));  // no current entry, flags cleared
    list.playlistMode = true;
    list.lastPlaylist = file;
    list.importedPlaylist = file;
    list.playlistFolder = withSlash(QFileInfo(file).absolutePath());
    list.clearPlayedFlags();
    list.clearRecentFlags();
    list.visible = true;
    list.requestFocus();
}

}  // namespace

void openPlaylist(PlaylistContext& ctx) {
    FileList& list = ctx.list;
    const QString before = list.importedPlaylist;
    if (!fileExists(list.importedPlaylist)) list.importedPlaylist.clear();
    if (list.importedPlaylist.isEmpty() || list.playlistMode) {
        auto chosen = ctx.dialogs.openFile(kImportTitle, kPlaylistFilter, ctx.fileDialog.folder,
                                           ctx.fileDialog.fileName);
        if (!chosen) return;
        list.importedPlaylist = *chosen;
    }
    importChosen(ctx, before);
}

void importPlaylist(PlaylistContext& ctx, const QString& file) {
    const QString before = ctx.list.importedPlaylist;
    ctx.list.importedPlaylist = file;
    importChosen(ctx, before);
}

void addToPlaylist(PlaylistContext& ctx) {
    FileList& list = ctx.list;
    if (list.playlistMode) list.folder.clear();
    auto chosen = ctx.dialogs.saveFile(kAddTitle, kPlaylistFilter, ctx.fileDialog.folder,
                                       ctx.fileDialog.fileName);
    if (!chosen) return;
    const QString file = *chosen;
    ctx.fileDialog.fileName = file;
    try {
        if (!QFileInfo::exists(file)) writePlaylist(file, {});
        list.lastPlaylist = file;
        if (ctx.editor) {
            ctx.editor->edit(file);
        } else if (!fillIfEmpty(list, file)) {
            ctx.dialogs.message(kEditorNotAvailable, platform::kAppTitle,
                                platform::MessageIcon::Information);
        }
    } catch (const std::exception&) {
        list.visible = true;
        list.requestFocus();
    }
}

void quickAdd(PlaylistContext& ctx) {
    FileList& list = ctx.list;
    if (list.lastPlaylist.isEmpty()) {
        // The add action places the selection in the chosen playlist itself.
        addToPlaylist(ctx);
        return;
    }
    try {
        appendToPlaylist(list.lastPlaylist, selectionLines(list));
    } catch (const PlaylistError&) {
        // Ends quietly, as the other menu commands do.
    }
}

void clearPlaylistFile(PlaylistContext& ctx) {
    auto chosen = ctx.dialogs.saveFile(kClearTitle, kPlaylistFilter, ctx.fileDialog.folder,
                                       ctx.fileDialog.fileName);
    if (!chosen) return;
    ctx.fileDialog.fileName = *chosen;
    try {
        writePlaylist(*chosen, {});
    } catch (const PlaylistError&) {
    }
    ctx.list.requestFocus();
}

void updatePlaylist(PlaylistContext& ctx) {
    if (!ctx.list.playlistMode) {
        ctx.dialogs.message(kNoPlaylistOpen);
        return;
    }
    try {
        rewriteLastPlaylist(ctx.list);
    } catch (const PlaylistError&) {
        // The file keeps its previous content: it is replaced only when written whole.
    }
}

void rewriteLastPlaylist(const FileList& list) {
    if (list.lastPlaylist.isEmpty()) throw PlaylistError("no playlist to write");
    writePlaylist(list.lastPlaylist, list.entries());
}

}  // namespace library
