// What the main window repaints on the 100 ms tick: nothing while the state stays the same, and
// only the rectangles of the controls that changed (never the whole skin) when it moves on.
#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QPaintEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <map>

#include "shell/hit_area.h"
#include "shell/seek_bar.h"
#include "tests/shell/window_world.h"

namespace {

// Counts the paint events of a window and every widget in it, with the area each asked for.
class PaintCounter : public QObject {
  public:
    explicit PaintCounter(QWidget* window) {
        window->installEventFilter(this);
        for (QWidget* w : window->findChildren<QWidget*>()) w->installEventFilter(this);
    }
    int total() const {
        int n = 0;
        for (const auto& [w, c] : counts) n += c;
        return n;
    }
    QString names() const {
        QStringList out;
        for (const auto& [w, c] : counts)
            out << QStringLiteral("%1 x%2")
                       .arg(w->objectName().isEmpty() ? w->metaObject()->className()
                                                      : w->objectName())
                       .arg(c);
        return out.join(", ");
    }
    void clear() {
        counts.clear();
        areas.clear();
    }

    std::map<QWidget*, int> counts;
    std::map<QWidget*, QRegion> areas;

  protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
            auto* w = static_cast<QWidget*>(o);
            ++counts[w];
            areas[w] += static_cast<QPaintEvent*>(e)->region();
        }
        return false;
    }
};

struct PaintWorld : shelltest::WindowWorld {
    PaintWorld() : WindowWorld({"Alpha.mp3", "Beta.mp3", "Gamma.mp3"}, player::PlayMode::Single) {
        settle();
    }
    // The 100 ms tick as the program runs it, then whatever painting it caused.
    void tick() {
        WindowWorld::tick();
        settle();
    }
};

TEST(MainWindowPaint, RepeatedTickWithTheSameState_PaintsNothing) {
    PaintWorld w;
    w.tick();
    PaintCounter paints(w.window.get());
    for (int i = 0; i < 10; ++i) w.tick();
    EXPECT_EQ(paints.total(), 0) << paints.names().toStdString();
}

TEST(MainWindowPaint, PlayingTick_RepaintsTheTimeAndSliderRectanglesOnly) {
    PaintWorld w;
    QTest::mouseClick(w.window->transportButton(0),
                      Qt::LeftButton);  // play: the first entry starts
    w.tick();
    PaintCounter paints(w.window.get());
    for (int i = 0; i < 10; ++i) w.tick();  // a second: the time display and the slider move
    auto* time = w.window->findChild<QLabel*>("timeDisplay");
    auto* slider = w.window->findChild<QScrollBar*>("positionSlider");
    ASSERT_TRUE(time && slider);
    EXPECT_GT(paints.counts[time], 0);
    EXPECT_GT(paints.counts[slider], 0);
    // Under them the skin repaints, but only where they are.
    const QRegion allowed = QRegion(time->geometry()) + QRegion(slider->geometry());
    EXPECT_TRUE((paints.areas[w.window.get()] - allowed).isEmpty())
        << "skin repainted at " << paints.areas[w.window.get()].boundingRect().x() << ","
        << paints.areas[w.window.get()].boundingRect().y() << " size "
        << paints.areas[w.window.get()].boundingRect().width() << "x"
        << paints.areas[w.window.get()].boundingRect().height();
    // Nothing else, but what lies over them ("X" and "_" reach into the time display).
    for (const auto& [widget, count] : paints.counts)
        if (widget != time && widget != slider && widget != w.window.get() &&
            !allowed.intersects(widget->geometry()))
            ADD_FAILURE() << widget->objectName().toStdString() << " repainted " << count;
}

// What the window shows, as its backing store holds it after the paints so far.
QImage shown(QWidget& window) {
    return window.screen()->grabWindow(window.winId()).toImage();
}

TEST(MainWindowPaint, PlayingSlider_RepaintsWhereItsHandleWasAndIs_ToTheFullRepaintsPixels) {
    PaintWorld w;
    QTest::mouseClick(w.window->transportButton(0), Qt::LeftButton);
    w.tick();
    auto* slider = w.window->findChild<shell::SeekBar*>("positionSlider");
    ASSERT_TRUE(slider);
    for (int second = 0; second < 3; ++second) {
        const QRect before = slider->handleRect();
        PaintCounter paints(w.window.get());
        for (int i = 0; i < 10; ++i) w.tick();
        const QRect after = slider->handleRect();
        ASSERT_NE(before, after) << "the handle did not move in a second";
        EXPECT_EQ(paints.areas[slider], QRegion(before) + after);
        // The skin repaints under the handle only, not along the whole bar.
        const QRegion handles = (QRegion(before) + after).translated(slider->pos());
        EXPECT_TRUE(((paints.areas[w.window.get()] & slider->geometry()) - handles).isEmpty());
        const QImage partly = shown(*w.window);
        w.window->repaint();
        EXPECT_TRUE(partly == shown(*w.window)) << "pixels differ, second " << second;
    }
}

TEST(MainWindowPaint, TimeColourChange_RepaintsTheTimeDisplayOnly) {
    PaintWorld w;
    w.tick();
    auto* time = w.window->findChild<QLabel*>("timeDisplay");
    ASSERT_TRUE(time);
    PaintCounter paints(w.window.get());
    w.state.timeTextColour = platform::Rgb{0, 128, 128};
    w.tick();
    EXPECT_EQ(time->palette().color(QPalette::WindowText), QColor(0, 128, 128));
    EXPECT_GT(paints.counts[time], 0);
    EXPECT_TRUE((paints.areas[w.window.get()] - QRegion(time->geometry())).isEmpty());
    // The same colour on the next ticks: nothing more.
    paints.clear();
    for (int i = 0; i < 3; ++i) w.tick();
    EXPECT_EQ(paints.total(), 0) << paints.names().toStdString();
}

}  // namespace
