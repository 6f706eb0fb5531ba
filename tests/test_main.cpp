// Test entry point: a QApplication on the offscreen platform (unless one is set; under
// scripts/with-wayland, BLENDWAVE_TEST_WAYLAND=1, on its compositor), then GoogleTest.
// Many tests measure text in pixels, so the program sees the DejaVu faces of fonts-dejavu-core
// and no other installed font: the measures are the same on every machine. The system's font
// rules still apply (Arial, MS Sans Serif and sans-serif resolve as on a bare Debian).
// BLENDWAVE_TEST_FONTS=system leaves the machine's fonts in place instead.
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kFontFolder = "/usr/share/fonts/truetype/dejavu/";
constexpr const char* kFontFiles[] = {
    "DejaVuSans.ttf",          "DejaVuSans-Bold.ttf",
    "DejaVuSans-Oblique.ttf",  "DejaVuSans-BoldOblique.ttf",
    "DejaVuSansCondensed.ttf", "DejaVuSansCondensed-Bold.ttf",
    "DejaVuSansMono.ttf",      "DejaVuSansMono-Bold.ttf",
    "DejaVuSerif.ttf",         "DejaVuSerif-Bold.ttf",
};

bool pinFonts() {
    FcConfig* config = FcConfigCreate();
    const char* rules =
        "<fontconfig><include ignore_missing=\"yes\">/etc/fonts/conf.d</include></fontconfig>";
    if (!FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(rules), FcTrue))
        return false;
    for (const char* name : kFontFiles) {
        const std::string path = std::string(kFontFolder) + name;
        if (!FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(path.c_str()))) {
            std::fprintf(stderr, "tests: %s is missing (fonts-dejavu-core)\n", path.c_str());
            return false;
        }
    }
    return FcConfigSetCurrent(config);
}

}  // namespace

#include "platform/failure_log.h"

int main(int argc, char** argv) {
    if (qgetenv("BLENDWAVE_TEST_WAYLAND") == "1") {
        qputenv("QT_QPA_PLATFORM", "wayland");
        // The headless compositor has no seat, and Qt's Wayland text input (6.4) then crashes
        // on the key events tests send: no input method.
        qputenv("QT_IM_MODULE", "none");
    } else if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const char* fonts = std::getenv("BLENDWAVE_TEST_FONTS");
    if (!(fonts && std::strcmp(fonts, "system") == 0) && !pinFonts()) return 1;
    QApplication app(argc, argv);
    // The failures tests provoke stay out of the user's log file; BLENDWAVE_LOG=1 still shows them.
    platform::FailureLog failures("", platform::FailureLog::standardErrorWanted());
    platform::ScopedFailureLog installed(failures);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
