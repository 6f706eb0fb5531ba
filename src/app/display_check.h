#pragma once
// Whether a window can be shown, checked before Qt is started: Qt ends the process when its
// platform plugin finds no display, and a clear sentence is better than a crash.
#include <QString>

namespace app {

struct DisplayCheck {
    bool ok = true;
    QString message;  // why not, for standard error
};

// Looks at QT_QPA_PLATFORM, WAYLAND_DISPLAY and DISPLAY (a local X display's socket must
// accept a connection).
DisplayCheck checkDisplay();

}  // namespace app
