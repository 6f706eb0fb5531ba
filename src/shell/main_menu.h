#pragma once
// The main window's pop-up menu: "Selection functions", "Playlist actions", "Recording section"
// and "Settings". Each item calls the handler of the same name; a handler left empty does
// nothing.
#include <QMenu>
#include <functional>

namespace shell {

struct MainMenuHandlers {
    // Selection functions.
    std::function<void()> selunp_Click, tag_Click, untag_Click, remove_Click, playtime_Click;
    // Playlist actions.
    std::function<void()> mnuAddQuick_Click, open_Click, add_Click, create_Click,
        Update_Playlist_Click;
    std::function<void()> mnuRecord_Click;  // "Recording section"
    std::function<void()> form2aan_Click;   // "Settings"
};

// Captions, spaces included.
namespace captions {
inline const QString funct = QStringLiteral("Selection functions");
inline const QString selunp = QStringLiteral("Select unplayed files");
inline const QString tag = QStringLiteral("Tag selected as played");
inline const QString untag = QStringLiteral("Tag selected as unplayed");
inline const QString remove = QStringLiteral("Remove selected from list    (Del)");
inline const QString playtime = QStringLiteral("Total selected playtime");
inline const QString action = QStringLiteral("Playlist actions");
inline const QString mnuAddQuick = QStringLiteral("Add file(s) to last opened playlist  (alt-Q)");
inline const QString open = QStringLiteral("Import Playlistfiles                         (alt-I)");
inline const QString add = QStringLiteral("Add selected file(s) to playlist       (alt-A)");
inline const QString create =
    QStringLiteral("Clear playlist file                            (alt-C)");
inline const QString Update_Playlist =
    QStringLiteral("Update Playlistfile                         (alt-U)");
inline const QString mnuRecord = QStringLiteral("Recording section");
inline const QString form2aan = QStringLiteral("Settings");
}  // namespace captions

// Builds the menu; `handlers` is read each time an item is chosen, so it may be filled later.
QMenu* buildMainMenu(QWidget* parent, const MainMenuHandlers& handlers);

}  // namespace shell
