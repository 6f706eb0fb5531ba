#include "shell/skin.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>

// The resources live in a static library: referencing them here keeps them in the executable.
static void initResources() {
    Q_INIT_RESOURCE(blendwave);
}

namespace shell {

void ensureResources() {
    static const bool once = (initResources(), true);
    (void)once;
}

QImage builtInSkin() {
    ensureResources();
    return QImage(QStringLiteral(":/blendwave/skin.png"));
}

QImage loadSkinFile(const QString& path) {
    if (!QFileInfo(path).isFile()) return {};
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    return reader.read();
}

QString skinFileBesideProgram() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/skin.jpg");
}

}  // namespace shell
