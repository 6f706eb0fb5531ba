/*
 * Paints the window's background picture and the program's icon into new images with QPainter.
 * drawBuiltInSkin lays the body down first and then the panels, buttons and lamp slots, so later
 * shapes cover earlier ones. Buttons and lamps take their places from the layout tables, but the
 * panels use coordinates written here, so a change to the layout has to be matched by hand in
 * both. The helpers set the pen and brush they need, except triangle, which draws with whatever
 * its caller left in the painter. The captions need a QGuiApplication, because Qt's fonts do.
 */
#include "shell/skin_artwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "shell/layout.h"

namespace shell {

namespace {

using layout::toPixels;

const QColor kBodyTop(58, 64, 74);
const QColor kBodyBottom(26, 29, 35);
const QColor kInset(12, 13, 16);
// The light and the dark edge work as a pair: a dark rim with a light line beneath makes a panel
// look sunken.
const QColor kEdgeLight(96, 104, 118);
const QColor kEdgeDark(8, 9, 11);
const QColor kGlyph(214, 220, 228);
const QColor kCaption(150, 160, 174);
// The close and hide corner, and the time panel below it: dark, so the light "_" and "X" read,
// and so does the time in any colour of its table (the time label edges its glyphs in a
// contrasting shade).
const QColor kCorner(20, 24, 30);
const QColor kTimePanel(16, 18, 22);

// Paints outwards in: a dark shape one pixel larger on each side, then the fill over it, which
// leaves the dark rim. The outer radius is one larger so that the rim keeps its width round the
// corners.
void insetPanel(QPainter& p, QRect r, QColor fill = kInset, int radius = 4) {
    p.setPen(Qt::NoPen);
    p.setBrush(kEdgeDark);
    p.drawRoundedRect(r.adjusted(-1, -1, 1, 1), radius + 1, radius + 1);
    p.setBrush(fill);
    p.drawRoundedRect(r, radius, radius);
    p.setPen(QPen(kEdgeLight, 1));
    // QRect::bottom() is the last row inside the panel, so this line falls on the rim below it and
    // stops short of the rounded corners.
    p.drawLine(r.left() + radius, r.bottom() + 1, r.right() - radius, r.bottom() + 1);
}

// The time display's panel, notched where the close and hide corner sits so the two do not
// overlap.
void timePanel(QPainter& p) {
    const QRectF outer(476, 8, 88, 34);
    // One pixel larger than the corner's fill on the left and below: that fill starts at x 534 and
    // ends at y 16, the notch at 533 and 17. The outline's pen is 2 wide and reaches one pixel
    // past the path, so it just touches the fill without covering it.
    const QRectF corner(533, 0, 41, 17);
    QPainterPath panel;
    panel.addRoundedRect(outer, 5, 5);
    QPainterPath notch;
    notch.addRect(corner);
    panel = panel.subtracted(notch);
    p.setPen(QPen(kEdgeDark, 2));
    p.setBrush(kTimePanel);
    p.drawPath(panel);
    p.setPen(QPen(kEdgeLight, 1));
    // QRectF::bottom() is top plus height, here 8 + 34 = 42, so the light line lies at 43, outside
    // the dark outline.
    p.drawLine(QPointF(481, outer.bottom() + 1), QPointF(outer.right() - 5, outer.bottom() + 1));
}

void button(QPainter& p, QRect r) {
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, QColor(112, 122, 138));
    g.setColorAt(0.5, QColor(72, 79, 92));
    g.setColorAt(1, QColor(44, 48, 56));
    p.setPen(QPen(kEdgeDark, 1));
    p.setBrush(g);
    // The half-pixel inset puts the one-pixel outline on pixel centres; on whole coordinates
    // antialiasing would smear it over two rows.
    p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    p.setPen(QPen(QColor(150, 160, 176), 1));
    p.drawLine(r.left() + 3, r.top() + 1, r.right() - 3, r.top() + 1);
}

// Fills the lamp's own area as well as a one-pixel margin, so an unlit slot shows as a dark block.
void lampSlot(QPainter& p, QRect r) {
    p.setPen(Qt::NoPen);
    p.setBrush(kEdgeDark);
    p.drawRect(r.adjusted(-1, -1, 1, 1));
}

void triangle(QPainter& p, QPointF at, double h) {
    QPainterPath path;
    path.moveTo(at.x(), at.y() - h / 2);
    path.lineTo(at.x() + h * 0.85, at.y());
    path.lineTo(at.x(), at.y() + h / 2);
    path.closeSubpath();
    p.drawPath(path);
}

void glyph(QPainter& p, QRect r, int index) {
    p.setPen(Qt::NoPen);
    p.setBrush(kGlyph);
    // Taken from a QRectF because QRect::center() rounds to whole pixels, which would push the
    // symbol off centre in a button of even size.
    const QPointF c = QRectF(r).center();
    const double h = r.height() - 5;
    switch (index) {
        case 0:  // play
            triangle(p, {c.x() - h * 0.4, c.y()}, h);
            break;
        case 1:  // next
            // The first triangle spans -0.9 h to -0.05 h and the second -0.1 h to 0.75 h, where
            // the bar begins, so the three parts join into one symbol.
            triangle(p, {c.x() - h * 0.9, c.y()}, h);
            triangle(p, {c.x() - h * 0.1, c.y()}, h);
            p.drawRect(QRectF(c.x() + h * 0.75, c.y() - h / 2, 1.6, h));
            break;
        case 2:  // pause
            p.drawRect(QRectF(c.x() - h * 0.45, c.y() - h / 2, h * 0.3, h));
            p.drawRect(QRectF(c.x() + h * 0.15, c.y() - h / 2, h * 0.3, h));
            break;
        case 3:  // stop
            p.drawRect(QRectF(c.x() - h * 0.45, c.y() - h * 0.45, h * 0.9, h * 0.9));
            break;
        default:
            break;
    }
}

void caption(QPainter& p, QRect r, const QString& text, QColor colour = kGlyph) {
    QFont f = layout::arial(5.6, true);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    p.setFont(f);
    p.setPen(colour);
    p.drawText(r, Qt::AlignCenter, text);
}

}  // namespace

QImage drawBuiltInSkin() {
    QImage img(layout::kSkinWidth, layout::kSkinHeight, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // Body.
    QLinearGradient body(0, 0, 0, img.height());
    body.setColorAt(0, kBodyTop);
    body.setColorAt(0.25, QColor(40, 45, 53));
    body.setColorAt(1, kBodyBottom);
    // Has to cover the whole image, since a new QImage holds undefined pixels.
    p.fillRect(img.rect(), body);
    p.setPen(QPen(kEdgeLight, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(img.rect()).adjusted(0.5, 0.5, -0.5, -0.5));

    // Title strip with the close and hide corner.
    QLinearGradient strip(0, 0, 0, 15);
    strip.setColorAt(0, QColor(30, 70, 120));
    strip.setColorAt(1, QColor(16, 34, 62));
    p.fillRect(QRect(1, 1, img.width() - 2, 14), strip);
    p.fillRect(QRect(534, 1, 38, 15), kCorner);

    // Drive box, song title, counts, time.
    insetPanel(p, QRect(12, 17, 69, 24), QColor(64, 64, 64), 2);
    insetPanel(p, QRect(86, 18, 345, 21));
    insetPanel(p, QRect(434, 16, 40, 22));
    timePanel(p);

    // Position slider groove.
    insetPanel(p, QRect(14, 43, 549, 11), kInset, 2);

    // Transport buttons, their lamps and captions.
    for (int i = 0; i < 6; ++i) {
        // The art reaches past the hit area, by two pixels left, right and below and one above, so
        // it comes out 4 wider and 3 taller.
        QRect r =
            toPixels(layout::kTransportButtons[static_cast<std::size_t>(i)]).adjusted(-2, -1, 2, 2);
        button(p, r);
        // The first four buttons follow glyph's numbering, so reordering the layout table would
        // put the wrong symbol on a button.
        if (i < 4)
            glyph(p, r, i);
        else
            caption(p, r, i == 4 ? "REFRESH" : "OPTIONS");
    }
    for (const auto& t : layout::kTransportLamps) lampSlot(p, toPixels(t));

    // Play modes and loop.
    const char* modes[] = {"SINGLE", "AUTO", "RANDOM", "LOOP"};
    for (int i = 0; i < 4; ++i) {
        QRect r = toPixels(layout::kModeButtons[static_cast<std::size_t>(i)]).adjusted(0, 1, 0, 0);
        button(p, r);
        caption(p, r, modes[i]);
        lampSlot(p, toPixels(layout::kModeLamps[static_cast<std::size_t>(i)]));
    }

    // Total playtime and the list.
    insetPanel(p, QRect(494, 79, 74, 12));
    insetPanel(p, QRect(12, 93, 549, 341), QColor(0, 0, 0), 3);
    caption(p, QRect(226, 76, 180, 12), "BLENDWAVE  \u00b7  TWO-DECK MIXER", kCaption);
    return img;
}

// Each measure is a fraction of `size`, so the icon keeps its proportions at any size. At 64 the
// margin is 2.56, the waves start at heights 26.88 and 37.12 and their pen is 5.12 wide.
QImage drawAppIcon(int size) {
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    // The corners outside the rounded square are never painted, so they must be cleared first.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    QLinearGradient g(0, 0, 0, s);
    g.setColorAt(0, QColor(40, 110, 190));
    g.setColorAt(1, QColor(14, 40, 80));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(0, 0, s, s).adjusted(s * 0.04, s * 0.04, -s * 0.04, -s * 0.04),
                      s * 0.2, s * 0.2);
    // Two overlapping waves: the mix of two decks.
    QPen pen(QColor(120, 230, 255), s * 0.08, Qt::SolidLine, Qt::RoundCap);
    for (int k = 0; k < 2; ++k) {
        QPainterPath wave;
        const double y = s * (0.42 + 0.16 * k);
        wave.moveTo(s * 0.16, y);
        wave.cubicTo(s * 0.36, y - s * 0.28, s * 0.5, y + s * 0.28, s * 0.84, y - s * 0.02);
        pen.setColor(k == 0 ? QColor(120, 230, 255) : QColor(255, 200, 90));
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawPath(wave);
    }
    return img;
}

}  // namespace shell
