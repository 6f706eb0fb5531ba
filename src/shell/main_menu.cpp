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

    QMenu* funct = menu->addMenu(captions::funct);
    funct->setObjectName("funct");
    item(funct, captions::selectUnplayed, h, &MainMenuHandlers::selectUnplayed, "selectUnplayed");
    item(funct, captions::tagPlayed, h, &MainMenuHandlers::tagPlayed, "tagPlayed");
    item(funct, captions::tagUnplayed, h, &MainMenuHandlers::tagUnplayed, "tagUnplayed");
    item(funct, captions::removeSelected, h, &MainMenuHandlers::removeSelected, "removeSelected");
    item(funct, captions::countPlaytime, h, &MainMenuHandlers::countPlaytime, "countPlaytime");

    QMenu* action = menu->addMenu(captions::action);
    action->setObjectName("action");
    item(action, captions::quickAdd, h, &MainMenuHandlers::quickAdd, "quickAdd");
    item(action, captions::openPlaylist, h, &MainMenuHandlers::openPlaylist, "openPlaylist");
    item(action, captions::addToPlaylist, h, &MainMenuHandlers::addToPlaylist, "addToPlaylist");
    item(action, captions::clearPlaylistFile, h, &MainMenuHandlers::clearPlaylistFile,
         "clearPlaylistFile");
    item(action, captions::updatePlaylist, h, &MainMenuHandlers::updatePlaylist, "updatePlaylist");

    item(menu, captions::openRecorder, h, &MainMenuHandlers::openRecorder, "openRecorder");
    item(menu, captions::openSettings, h, &MainMenuHandlers::openSettings, "openSettings");
    return menu;
}

}  // namespace shell
