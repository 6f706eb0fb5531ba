#include "shell/skin.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>

namespace shell {

QImage builtInSkin() {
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
