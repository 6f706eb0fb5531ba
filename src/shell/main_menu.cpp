/*
 * Builds the pop-up menu as a tree of two submenus and two direct entries, wiring each entry to
 * one member of a MainMenuHandlers. The entries hold a pointer to that member and a reference to
 * the struct, so the function to run is looked up at the moment of the choice.
 */
#include "shell/main_menu.h"

namespace shell {

namespace {
using Member = std::function<void()> MainMenuHandlers::*;

void item(QMenu* menu, const QString& caption, const MainMenuHandlers& h, Member m,
          const char* name) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    // No mnemonic: the captions carry their key names as plain text.
    a->setShortcutVisibleInContextMenu(false);
    // `h` is captured by reference, so the handlers must outlive the menu; a temporary passed to
    // buildMainMenu would leave it dangling. With `menu` as the context object, the connection
    // ends when the menu is destroyed.
    QObject::connect(a, &QAction::triggered, menu, [&h, m] {
        // An empty std::function would throw when called, hence the test first.
        if (h.*m) (h.*m)();
    });
}
}  // namespace

// The parent owns the menu, and the menu owns its submenus and actions; with a null parent the
// caller has to delete the result.
QMenu* buildMainMenu(QWidget* parent, const MainMenuHandlers& h) {
    auto* menu = new QMenu(parent);
    menu->setObjectName("menu");

    QMenu* selection = menu->addMenu(captions::selectionFunctions);
    selection->setObjectName("selectionFunctions");
    item(selection, captions::selectUnplayed, h, &MainMenuHandlers::selectUnplayed,
         "selectUnplayed");
    item(selection, captions::tagPlayed, h, &MainMenuHandlers::tagPlayed, "tagPlayed");
    item(selection, captions::tagUnplayed, h, &MainMenuHandlers::tagUnplayed, "tagUnplayed");
    item(selection, captions::removeSelected, h, &MainMenuHandlers::removeSelected,
         "removeSelected");
    item(selection, captions::selectedPlaytime, h, &MainMenuHandlers::selectedPlaytime,
         "selectedPlaytime");

    QMenu* playlist = menu->addMenu(captions::playlistActions);
    playlist->setObjectName("playlistActions");
    item(playlist, captions::quickAdd, h, &MainMenuHandlers::quickAdd, "quickAdd");
    item(playlist, captions::importPlaylists, h, &MainMenuHandlers::importPlaylists,
         "importPlaylists");
    item(playlist, captions::addToPlaylist, h, &MainMenuHandlers::addToPlaylist, "addToPlaylist");
    item(playlist, captions::clearPlaylist, h, &MainMenuHandlers::clearPlaylist, "clearPlaylist");
    item(playlist, captions::updatePlaylist, h, &MainMenuHandlers::updatePlaylist,
         "updatePlaylist");

    item(menu, captions::recordingSection, h, &MainMenuHandlers::recordingSection,
         "recordingSection");
    item(menu, captions::settings, h, &MainMenuHandlers::settings, "settings");
    return menu;
}

}  // namespace shell
