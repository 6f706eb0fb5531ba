// Writes the built-in skin and the icon into a folder (resources/ of the source tree).
// Usage: make_skin <folder>
#include <QGuiApplication>
#include <cstdio>

#include "shell/skin_artwork.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_skin <folder>\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    bool ok = shell::drawBuiltInSkin().save(folder + "/skin.png");
    ok = shell::drawAppIcon(64).save(folder + "/sonodrive.png") && ok;
    ok = shell::drawAppIcon(256).save(folder + "/sonodrive-256.png") && ok;
    return ok ? 0 : 1;
}
