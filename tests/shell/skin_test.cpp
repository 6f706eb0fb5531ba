// What the built-in skin and the labels over it look like: each text must stand out from what
// lies around it. Pictures go to the build folder for a person to look at.
#include <gtest/gtest.h>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <cmath>

#include "shell/hit_area.h"
#include "shell/layout.h"
#include "shell/main_form_state.h"
#include "tests/shell/window_world.h"

namespace {

// An empty list, the player as it starts.
struct SkinWorld : shelltest::WindowWorld {
    SkinWorld() : WindowWorld({}, std::nullopt) {}
};

double luminance(QRgb c) {
    const auto lin = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(qRed(c)) + 0.7152 * lin(qGreen(c)) + 0.0722 * lin(qBlue(c));
}

double contrast(QRgb a, QRgb b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool near(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
               std::abs(qBlue(a) - qBlue(b)) <
           24;
}

// How a text of colour `ink` inside `area` of the picture stands out: the median contrast
// between the ink and the pixels two steps away from the glyphs (what the eye sees around
// the strokes). 0 when no pixel of the ink is found.
double textContrast(const QImage& img, QRect area, QColor inkColour) {
    const QRgb ink = inkColour.rgb();
    area &= img.rect();
    std::vector<double> ring;
    int inkPixels = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            if (!near(img.pixel(x, y), ink)) continue;
            ++inkPixels;
            for (auto [dx, dy] : {std::pair{2, 0}, {-2, 0}, {0, 2}, {0, -2}}) {
                const QPoint q(x + dx, y + dy);
                if (!img.rect().contains(q)) continue;
                // Only where the step leaves the glyph.
                const QPoint mid(x + dx / 2, y + dy / 2);
                if (near(img.pixel(q), ink) || near(img.pixel(mid), ink)) continue;
                ring.push_back(contrast(ink, img.pixel(q)));
            }
        }
    if (inkPixels == 0 || ring.empty()) return 0;
    std::nth_element(ring.begin(), ring.begin() + ring.size() / 2, ring.end());
    return ring[ring.size() / 2];
}

// Large text reads at a contrast of 3:1 and more.
constexpr double kReadable = 3.0;

TEST(Skin, TimeDisplay_EveryColourOfTheTableReadsOnItsPanel) {
    SkinWorld w;
    QImage sheet(w.window->timeDisplay()->width() * 4, w.window->timeDisplay()->height() * 4,
                 QImage::Format_RGB32);
    for (int i = 0; i < 16; ++i) {
        w.state.TimeColorIndex = i;
        ASSERT_TRUE(shell::applyTimeColour(w.state));
        const QImage img = w.picture();
        const QRect area = w.window->timeDisplay()->geometry();
        const QColor ink = shell::layout::toQColor(w.state.timeTextColour);
        EXPECT_GE(textContrast(img, area, ink), kReadable) << "colour index " << i;
        QPainter(&sheet).drawImage(area.width() * (i % 4), area.height() * (i / 4), img.copy(area));
    }
    sheet.save(QStringLiteral(BLENDWAVE_BINARY_DIR "/time_colours.png"));
}

TEST(Skin, CloseAndHide_ReadOnTheCornerWithNothingCutOff) {
    SkinWorld w;
    const QImage img = w.picture();
    img.copy(QRect(400, 0, 174, 60))
        .scaled(696, 240)
        .save(QStringLiteral(BLENDWAVE_BINARY_DIR "/skin_corner.png"));
    for (int i = 0; i < 2; ++i) {
        QLabel* l = w.window->cornerButton(i);
        const QColor ink = l->palette().color(QPalette::WindowText);
        EXPECT_GE(textContrast(img, l->geometry(), ink), kReadable) << l->text().toStdString();
        // The glyph lies wholly inside the window: its top row of ink is not the window's.
        int top = -1;
        for (int y = 0; y < 20 && top < 0; ++y)
            for (int x = l->x(); x < l->x() + l->width(); ++x)
                if (near(img.pixel(x, y), ink.rgb())) {
                    top = y;
                    break;
                }
        EXPECT_GT(top, 0) << l->text().toStdString();
    }
}

}  // namespace
