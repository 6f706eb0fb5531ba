#pragma once
// The window's background picture: "skin.jpg" beside the executable when it loads, otherwise
// the built-in skin.
#include <QImage>
#include <QString>

namespace shell {

// Makes the built-in skin and icons (":/blendwave/...") available.
void ensureResources();
QImage builtInSkin();
// The picture at `path`; a null image when it is missing or unreadable.
QImage loadSkinFile(const QString& path);
// "skin.jpg" in the program's own folder.
QString skinFileBesideProgram();

}  // namespace shell
