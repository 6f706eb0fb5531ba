/*
 * Builds the pop-up menu as two submenus followed by two direct items. Each item is tied to one
 * MainMenuHandlers field through a pointer to member, so choosing it looks up that field in the
 * caller's struct at that moment.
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
    // Capturing h by reference reaches the caller's struct, not a copy, so that struct must
    // outlive the menu. The menu is the connection's context object, so destroying it ends the
    // connection.
    QObject::connect(a, &QAction::triggered, menu, [&h, m] {
        // Calling an empty std::function would throw std::bad_function_call, hence the test first.
        if (h.*m) (h.*m)();
    });
}
}  // namespace

QMenu* buildMainMenu(QWidget* parent, const MainMenuHandlers& h) {
    // A non-null parent deletes the menu along with itself.
    auto* menu = new QMenu(parent);
    menu->setObjectName("menu");

    QMenu* funct = menu->addMenu(captions::funct);
    funct->setObjectName("funct");
    item(funct, captions::selunp, h, &MainMenuHandlers::selunp_Click, "selunp");
    item(funct, captions::tag, h, &MainMenuHandlers::tag_Click, "tag");
    item(funct, captions::untag, h, &MainMenuHandlers::untag_Click, "untag");
    item(funct, captions::remove, h, &MainMenuHandlers::remove_Click, "remove");
    item(funct, captions::playtime, h, &MainMenuHandlers::playtime_Click, "playtime");

    QMenu* action = menu->addMenu(captions::action);
    action->setObjectName("action");
    item(action, captions::mnuAddQuick, h, &MainMenuHandlers::mnuAddQuick_Click, "mnuAddQuick");
    item(action, captions::open, h, &MainMenuHandlers::open_Click, "open");
    item(action, captions::add, h, &MainMenuHandlers::add_Click, "add");
    item(action, captions::create, h, &MainMenuHandlers::create_Click, "create");
    item(action, captions::Update_Playlist, h, &MainMenuHandlers::Update_Playlist_Click,
         "Update_Playlist");

    item(menu, captions::mnuRecord, h, &MainMenuHandlers::mnuRecord_Click, "mnuRecord");
    item(menu, captions::form2aan, h, &MainMenuHandlers::form2aan_Click, "form2aan");
    return menu;
}

}  // namespace shell
