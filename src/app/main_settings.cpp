/*
 * Writes the main window's settings to the store key by key, so a write that throws leaves the
 * earlier keys stored and the later ones as they were.
 */
#include "app/main_settings.h"

#include "platform/settings_table.h"

namespace app {

void saveMainSettings(platform::SettingsStore& store, const MainSettings& s) {
    namespace settings = platform::settings;
    settings::write(store, settings::kFolder, s.folder);
    settings::write(store, settings::kPlayMode, s.playMode);
    // Widening a float to double is exact.
    settings::write(store, settings::kMixLength, double{s.mixLength});
    settings::write(store, settings::kMixStart, double{s.mixStart});
    settings::write(store, settings::kShowElapsed, s.showElapsed);
    settings::write(store, settings::kTimeColour, s.timeColour);
    settings::write(store, settings::kLoop, s.loop);
}

}  // namespace app
