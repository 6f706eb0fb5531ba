#pragma once
// Fields of the main window that belong neither to the player nor to the file list: the time
// display's colour, the title caption and the fast-key texts. The logic that changes them
// (start-up, the settings dialog, the time display's mouse actions) and the window that draws them
// share one instance.
#include <QString>
#include <array>
#include <optional>

#include "platform/rgb.h"

namespace shell {

struct MainFormState {
    double TimeColorIndex = 0;                            // 0 to 15 when valid
    platform::Rgb timeTextColour{0, 0, 0};                // text colour of the time display
    QString caption = QStringLiteral("Tovik Blendwave");  // the title over the skin
    // Texts of the fast keys F1 to F10 ("key0" to "key9").
    std::array<QString, 10> FastKeys{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
};

// The 16 text colours of the time display; nullopt outside 0 to 15.
std::optional<platform::Rgb> timeColour(double index);
// The time display takes the colour of TimeColorIndex; false (colour unchanged) when it is out of
// range.
bool applyTimeColour(MainFormState& s);
// Right button on the time display: next colour, 15 wraps to 0.
void cycleTimeColour(MainFormState& s);

}  // namespace shell
