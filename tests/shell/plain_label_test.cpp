// A plain press label ("X", "_") reaches into the time display, which repaints every second: a
// repaint of an area that holds none of the label's text must not draw its text again, and must
// leave the pixels a full paint leaves.
#include <gtest/gtest.h>
#include <QApplication>
#include <QPainter>
#include <QProxyStyle>
#include <QScreen>
#include <QTest>

#include "shell/hit_area.h"
#include "shell/layout.h"

namespace {

class CountingStyle : public QProxyStyle {
  public:
    mutable int texts = 0;
    void drawItemText(QPainter* p, const QRect& r, int flags, const QPalette& pal, bool enabled,
                      const QString& text, QPalette::ColorRole role) const override {
        ++texts;
        QProxyStyle::drawItemText(p, r, flags, pal, enabled, text, role);
    }
};

// A background with something to see: a label that paints where it must not shows on it.
class Stripes : public QWidget {
  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        for (int y = 0; y < height(); ++y) p.fillRect(0, y, width(), 1, QColor(20, 40 + 9 * y, 60));
    }
};

// The rows below the lowest pixel `label` draws.
QRect belowItsText(shell::PressLabel& label) {
    QImage image(label.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    label.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y))) bottom = y;
    return QRect(0, bottom + 1, label.width(), label.height() - bottom - 1);
}

QImage shown(QWidget& window) {
    return window.screen()->grabWindow(window.winId()).toImage();
}

void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

TEST(PlainPressLabel, AreaWithoutItsText_IsNotDrawnAgain_ToTheFullPaintsPixels) {
    Stripes window;
    window.resize(60, 40);
    CountingStyle style;
    auto* label = new shell::PressLabel("X", &window);
    label->setStyle(&style);
    label->setGeometry(20, 5, 11, 17);
    label->setFont(shell::layout::arial(9.75, true));
    label->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);  // as the close label: rows free below
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    settle();

    const QRect below = belowItsText(*label);
    ASSERT_FALSE(below.isEmpty()) << "the text reaches the label's bottom row";
    // How often a repaint of `area` draws the text; then whether the window shows what a full
    // paint shows.
    auto textsDrawnFor = [&](const QRect& area) {
        style.texts = 0;
        label->update(area);
        settle();
        return style.texts;
    };
    auto asFullPaint = [&] {
        const QImage partly = shown(window);
        window.repaint();
        return partly == shown(window);
    };
    EXPECT_EQ(textsDrawnFor(below), 0);
    EXPECT_TRUE(asFullPaint());
    // Where its text is, it draws.
    EXPECT_GT(textsDrawnFor(QRect(0, 0, label->width(), below.top())), 0);

    // A new text is measured anew: "_" lies in the rows the "X" left free.
    label->setText("_");
    settle();
    EXPECT_GT(textsDrawnFor(below), 0);
    EXPECT_TRUE(asFullPaint());
}

}  // namespace
