#pragma once
// The settings dialog bound to the player and the main window's display state: what it reads,
// and the player's own operations its edits go through.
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

SettingsBindings bindSettings(player::Player& player, shell::MainFormState& display,
                              const library::FileList& list, platform::SettingsStore& store,
                              std::function<void()> hideMainWindow,
                              std::function<void()> showMainWindow, platform::Dialogs* dialogs);

}  // namespace app
