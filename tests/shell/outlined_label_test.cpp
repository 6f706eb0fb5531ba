// The outlined label (the time display) draws its text from glyph outlines made once: the pixels
// must be those of the whole string shaped and edged at once, and a new text must repaint
// where its glyphs differ, to the same pixels as a full repaint.
#include <gtest/gtest.h>
#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTest>

#include "shell/hit_area.h"
#include "shell/layout.h"

namespace {

const QColor kPanel(16, 18, 22);

struct Label {
    QWidget parent;
    shell::PressLabel* label = new shell::PressLabel(QString(), &parent);

    explicit Label(QColor colour = QColor(0, 255, 255)) {
        parent.resize(120, 60);
        label->setGeometry(20, 10, 81, 31);
        // As the main window fits it: "00:00" fills the label, a longer text runs over it.
        label->setFont(shell::layout::msSansSerif(20));
        label->setAlignment(Qt::AlignCenter);
        label->setOutlined(true);
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, colour);
        label->setPalette(p);
    }
    // The label over the panel colour, painted in `area` (everywhere when empty) onto `onto`.
    QImage paint(const QString& text, QImage onto = {}, const QRegion& area = {}) {
        label->setText(text);
        if (onto.isNull()) {
            onto = QImage(label->size(), QImage::Format_RGB32);
            onto.fill(kPanel);
        }
        const QRegion where = area.isEmpty() ? QRegion(label->rect()) : area;
        QPainter p(&onto);
        for (const QRect& r : where) p.fillRect(r, kPanel);
        p.end();
        // render() puts the area's top left corner at the offset given.
        label->render(&onto, where.boundingRect().topLeft(), where, QWidget::DrawChildren);
        return onto;
    }
};

// The text shaped whole, edged with a 3-pixel round pen and filled: what the label drew before
// it kept glyphs.
QImage wholeString(const shell::PressLabel& l, const QString& text, const QColor& colour) {
    QImage img(l.size(), QImage::Format_RGB32);
    img.fill(kPanel);
    const QRect r = l.contentsRect();
    const QFontMetricsF fm(l.font());
    const double x = r.left() + (r.width() - fm.horizontalAdvance(text)) / 2;
    const double baseline = r.top() + (r.height() - fm.height()) / 2 + fm.ascent();
    QPainterPath path;
    path.addText(QPointF(x, baseline), l.font(), text);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.strokePath(path,
                 QPen(shell::outlineFor(colour), 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.fillPath(path, colour);
    return img;
}

TEST(OutlinedLabel, EveryCharacterAtEveryPlace_DrawsTheWholeStringsPixels) {
    for (const QColor& colour : {QColor(0, 255, 255), QColor(0, 0, 128)}) {
        Label l(colour);
        QStringList texts{"-05:09", "123:45", "-123:45", "00:00", "8", "h:m", "12 34"};
        for (int d = 0; d < 10; ++d) texts << QStringLiteral("%1%2:%1%2").arg(d).arg((d + 3) % 10);
        for (const QString& t : texts)
            EXPECT_EQ(l.paint(t), wholeString(*l.label, t, colour)) << t.toStdString();
    }
}

TEST(OutlinedLabel, NewText_RepaintsTheGlyphsThatChangedToTheFullRepaintsPixels) {
    struct Case {
        const char *before, *after;
        bool keepsFirstGlyph;  // the changed area leaves the first glyph alone
    };
    const Case cases[] = {
        {"12:34", "12:35", true},    {"12:39", "12:40", true},
        {"09:59", "10:00", false},   {"00:01", "-00:01", false},  // wider: every glyph moves
        {"123:45", "123:46", false},  // wider than the label: drawn whole
    };
    Label l;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " -> " + c.after);
        const QImage before = l.paint(c.before), after = l.paint(c.after);
        const QRegion changed = l.label->changedArea(c.before, c.after);
        EXPECT_EQ(changed.boundingRect().left() > l.label->width() / 4, c.keepsFirstGlyph);
        // Outside the changed area the two texts have the same pixels...
        for (int y = 0; y < before.height(); ++y)
            for (int x = 0; x < before.width(); ++x)
                if (!changed.contains(QPoint(x, y)) && before.pixel(x, y) != after.pixel(x, y))
                    ADD_FAILURE() << "pixel " << x << "," << y << " changed outside the area";
        // ...and the changed area alone, painted over the old text, makes the new one.
        EXPECT_EQ(l.paint(c.after, before, changed), after);
    }
    EXPECT_TRUE(l.label->changedArea("12:34", "12:34").isEmpty());
}

// Records the area of each paint event of a widget.
class PaintAreas : public QObject {
  public:
    QRegion area;
    int count = 0;

  protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
            area += static_cast<QPaintEvent*>(e)->region();
            ++count;
        }
        return false;
    }
};

TEST(OutlinedLabel, ShowText_RepaintsTheChangedAreaAndSetsTheText) {
    Label l;
    l.label->setText("12:34");
    l.parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&l.parent));
    QApplication::processEvents();
    PaintAreas paints;
    l.label->installEventFilter(&paints);
    const QRegion changed = l.label->changedArea("12:34", "12:35");
    l.label->showText("12:35");
    QApplication::processEvents();
    EXPECT_EQ(l.label->text(), "12:35");
    EXPECT_GT(paints.count, 0);
    EXPECT_EQ(paints.area, changed);
    // Another font: the glyphs are made anew, at the new size.
    l.label->setFont(shell::layout::msSansSerif(12));
    l.label->showText("12:36");
    EXPECT_EQ(l.paint("12:36"), wholeString(*l.label, "12:36", QColor(0, 255, 255)));
}

}  // namespace
