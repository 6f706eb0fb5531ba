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
    QObject::connect(a, &QAction::triggered, menu, [&h, m] {
        if (h.*m) (h.*m)();
    });
}
}  // namespace

QMenu* buildMainMenu(QWidget* parent, const MainMenuHandlers& h) {
    auto* menu = new QMenu(parent);
    menu->setObjectName("menu");

    QMenu* selectionFunctions = menu->addMenu(captions::selectionFunctions);
    selectionFunctions->setObjectName("selectionFunctions");
    item(selectionFunctions, captions::selectUnplayed, h, &MainMenuHandlers::selectUnplayed,
         "selectUnplayed");
    item(selectionFunctions, captions::tagPlayed, h, &MainMenuHandlers::tagPlayed, "tagPlayed");
    item(selectionFunctions, captions::tagUnplayed, h, &MainMenuHandlers::tagUnplayed,
         "tagUnplayed");
    item(selectionFunctions, captions::removeSelected, h, &MainMenuHandlers::removeSelected,
         "removeSelected");
    item(selectionFunctions, captions::countPlaytime, h, &MainMenuHandlers::countPlaytime,
         "countPlaytime");

    QMenu* playlistActions = menu->addMenu(captions::playlistActions);
    playlistActions->setObjectName("playlistActions");
    item(playlistActions, captions::quickAdd, h, &MainMenuHandlers::quickAdd, "quickAdd");
    item(playlistActions, captions::openPlaylist, h, &MainMenuHandlers::openPlaylist,
         "openPlaylist");
    item(playlistActions, captions::addToPlaylist, h, &MainMenuHandlers::addToPlaylist,
         "addToPlaylist");
    item(playlistActions, captions::clearPlaylistFile, h, &MainMenuHandlers::clearPlaylistFile,
         "clearPlaylistFile");
    item(playlistActions, captions::updatePlaylist, h, &MainMenuHandlers::updatePlaylist,
         "updatePlaylist");

    item(menu, captions::openRecorder, h, &MainMenuHandlers::openRecorder, "openRecorder");
    item(menu, captions::openSettings, h, &MainMenuHandlers::openSettings, "openSettings");
    return menu;
}

}  // namespace shell
