#pragma once
// The settings dialog's host on the player and the main window's display state: the values it
// shows, read from them, and the player's own setters its edits go through.
#include <functional>

#include "app/settings_dialog.h"

namespace library {
class FileList;
}
namespace player {
class Player;
}
namespace shell {
struct MainFormState;
}

namespace app {

// What the main window has now, as the first start and the settings dialog store it.
MainSettings currentMainSettings(const player::Player& player, const shell::MainFormState& display,
                                 const library::FileList& list);

SettingsHost settingsHost(player::Player& player, shell::MainFormState& display,
                          const library::FileList& list, platform::SettingsStore& store,
                          std::function<void()> hideMainWindow,
                          std::function<void()> showMainWindow, platform::Dialogs* dialogs);

}  // namespace app
