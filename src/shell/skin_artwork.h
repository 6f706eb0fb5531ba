#pragma once
// The built-in skin, drawn: a 573 x 445 picture with the button art under each hit area of the
// main window, the lamp slots above them and the panels for the title, the counts, the time and
// the list. tools/make_skin.cpp writes it to resources/skin.png, which the program embeds.
#include <QImage>

namespace shell {

QImage drawBuiltInSkin();
// The program's icon (main window and tray), `size` pixels square.
QImage drawAppIcon(int size);

}  // namespace shell
