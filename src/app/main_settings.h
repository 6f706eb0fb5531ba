#pragma once
// The main window's settings as the first start and the settings dialog's "Save" store them.
#include <QString>

namespace platform {
class SettingsStore;
}

namespace app {

struct MainSettings {
    QString folder;    // the folder last listed (also in playlist mode)
    QString playMode;  // the play mode as the settings store it
    float mixLength = 0;
    float mixStart = 0;
    bool showElapsed = false;
    double timeColour = 0;
    bool loop = false;
};

// Stores each in turn; throws SettingsError at the first that cannot be kept.
void saveMainSettings(platform::SettingsStore& store, const MainSettings& s);

}  // namespace app
