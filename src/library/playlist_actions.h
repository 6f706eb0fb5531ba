#pragma once
// The "Playlist actions" of the main window: import, add the selection, append it to the last
// playlist, clear a playlist file, and write the list back. Failures end an action without a
// message, as the menu commands do; only the update in folder mode says why it did nothing.
#include <QString>

namespace platform {
class Dialogs;
class SettingsStore;
}  // namespace platform

namespace library {

class FileList;
class FolderBrowser;
class PlaylistEditorLauncher;

inline const QString kPlaylistFilter = QStringLiteral("*.m3u|*.m3u");
inline const QString kImportTitle = QStringLiteral("Import playlistfile (*.m3u)");
inline const QString kAddTitle = QStringLiteral("Add selected files to playlist (*.m3u)");
inline const QString kClearTitle = QStringLiteral("Clear playlistfile");
inline const QString kNoPlaylistOpen = QStringLiteral("No playlistfile opend");
inline const QString kEditorNotAvailable = QStringLiteral(
    "The playlist editor is not available yet: this playlist already has entries and was left "
    "unchanged.");

// The main window's one file dialog: it keeps its folder and proposes the name last
// chosen in it.
struct PlaylistDialogState {
    QString folder;    // initial folder: the current directory at start-up
    QString fileName;  // last chosen, or the imported playlist
};

struct PlaylistContext {
    FileList& list;
    platform::Dialogs& dialogs;
    platform::SettingsStore& store;
    PlaylistDialogState& fileDialog;
    // The editor the add action opens; null while there is none: an empty playlist then
    // receives the selection directly, and a playlist with entries is reported as not editable.
    PlaylistEditorLauncher* editor = nullptr;
    // The volume box follows the imported playlist's volume; may be null.
    FolderBrowser* browser = nullptr;
};

// The import. Without a dialog in folder mode when importedPlaylist names an existing file
// (start-up); otherwise asks for the file. Stores the shown folder as "path" in folder mode.
void openPlaylist(PlaylistContext& ctx);
// The import of `file`, as openPlaylist imports the file chosen in its dialog (a dropped playlist).
void importPlaylist(PlaylistContext& ctx, const QString& file);
// The add action: asks for a playlist (created empty when new), makes it lastPlaylist and opens
// the editor on it.
void addToPlaylist(PlaylistContext& ctx);
// The quick add: appends the selected entries to lastPlaylist (created when it has gone). With
// no lastPlaylist yet it runs the add action instead, which already places the selection.
void quickAdd(PlaylistContext& ctx);
// The clear action: asks for a file and leaves it empty.
void clearPlaylistFile(PlaylistContext& ctx);
// The update: in playlist mode rewrites lastPlaylist from the list; in folder mode says so.
void updatePlaylist(PlaylistContext& ctx);
// Writes every entry, unchanged, into lastPlaylist. Throws PlaylistError.
void rewriteLastPlaylist(const FileList& list);

// The playlist the start-up imports: the stored "plname" when that file exists, else "".
QString storedPlaylist(const platform::SettingsStore& store);

}  // namespace library
