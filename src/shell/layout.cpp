/*
 * Turns the design's twip rectangles, font choices and colours into the Qt values the window's
 * controls use.
 */
#include "shell/layout.h"

#include <cmath>

namespace shell::layout {

QRect toPixels(Twips t) {
    auto px = [](int twips) {
        // Dividing as double keeps the fraction for rounding: 20 twips give 1 pixel, 25 give 2,
        // -30 give -2.
        return static_cast<int>(std::lround(twips / double(kTwipsPerPixel)));
    };
    return {px(t.left), px(t.top), px(t.width), px(t.height)};
}

namespace {
QFont face(QStringList families, double points, bool bold) {
    QFont f;
    // Qt tries the families in order, so each list runs from the preferred face to its
    // substitutes.
    f.setFamilies(families);
    f.setPointSizeF(points);
    f.setBold(bold);
    f.setStyleHint(QFont::SansSerif);
    return f;
}
}  // namespace

QFont arial(double points, bool bold) {
    return face({"Arial", "Liberation Sans", "DejaVu Sans"}, points, bold);
}
QFont msSansSerif(double points) {
    return face({"MS Sans Serif", "Microsoft Sans Serif", "Liberation Sans",
                 "DejaVu Sans Condensed", "DejaVu Sans"},
                points, false);
}
QFont smallFonts(double points) {
    return face({"Small Fonts", "DejaVu Sans Condensed", "DejaVu Sans"}, points, false);
}

QColor toQColor(platform::Rgb c) {
    return QColor(c.r, c.g, c.b);
}

}  // namespace shell::layout
