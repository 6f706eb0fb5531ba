#pragma once
// The main window's pop-up menu: "Selection functions", "Playlist actions", "Recording section"
// and "Settings". Each item calls the handler of its name; a handler left empty does
// nothing.
#include <QMenu>
#include <functional>

namespace shell {

struct MainMenuHandlers {
    // Selection functions.
    std::function<void()> selectUnplayed, tagPlayed, tagUnplayed, removeSelected, selectedPlaytime;
    // Playlist actions.
    std::function<void()> quickAdd, importPlaylists, addToPlaylist, clearPlaylist, updatePlaylist;
    std::function<void()> recordingSection;  // "Recording section"
    std::function<void()> settings;          // "Settings"
};

// Captions, spaces included.
namespace captions {
inline const QString selectionFunctions = QStringLiteral("Selection functions");
inline const QString selectUnplayed = QStringLiteral("Select unplayed files");
inline const QString tagPlayed = QStringLiteral("Tag selected as played");
inline const QString tagUnplayed = QStringLiteral("Tag selected as unplayed");
inline const QString removeSelected = QStringLiteral("Remove selected from list    (Del)");
inline const QString selectedPlaytime = QStringLiteral("Total selected playtime");
inline const QString playlistActions = QStringLiteral("Playlist actions");
inline const QString quickAdd = QStringLiteral("Add file(s) to last opened playlist  (alt-Q)");
inline const QString importPlaylists =
    QStringLiteral("Import Playlistfiles                         (alt-I)");
inline const QString addToPlaylist =
    QStringLiteral("Add selected file(s) to playlist       (alt-A)");
inline const QString clearPlaylist =
    QStringLiteral("Clear playlist file                            (alt-C)");
inline const QString updatePlaylist =
    QStringLiteral("Update Playlistfile                         (alt-U)");
inline const QString recordingSection = QStringLiteral("Recording section");
inline const QString settings = QStringLiteral("Settings");
}  // namespace captions

// Builds the menu; `handlers` is read each time an item is chosen, so it may be filled later.
QMenu* buildMainMenu(QWidget* parent, const MainMenuHandlers& handlers);

}  // namespace shell
