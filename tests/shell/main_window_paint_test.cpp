// What the main window repaints on the 100 ms tick: nothing while the state stays the same, and
// only the rectangles of the controls that changed (never the whole skin) when it moves on.
#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPaintEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <map>

#include "library/file_list.h"
#include "library/folder_browser.h"
#include "platform/virtual_timers.h"
#include "player/player.h"
#include "shell/hit_area.h"
#include "shell/main_form_state.h"
#include "shell/main_window.h"
#include "shell/seek_bar.h"
#include "tests/fakes/fake_audio_graph.h"
#include "tests/fakes/fake_dialogs.h"
#include "tests/fakes/fake_random.h"
#include "tests/fakes/fake_settings_store.h"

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

struct PaintWorld {
    QTemporaryDir tmp;
    platform::VirtualTime time;
    fakes::FakeAudioGraphFactory graphs{time};
    fakes::FakeSettingsStore store;
    fakes::FakeRandom random{{0.3, 0.7}};
    fakes::FakeDialogs dialogs;
    library::FileList list;
    library::FolderBrowser browser{list, store};
    player::Player player{list, graphs, random, dialogs, time};
    shell::MainFormState state;
    std::unique_ptr<shell::MainWindow> window;

    PaintWorld() {
        const QString folder = tmp.path() + "/music";
        QDir().mkpath(folder);
        for (const char* f : {"Alpha.mp3", "Beta.mp3", "Gamma.mp3"})
            QFile(folder + "/" + f).open(QIODevice::WriteOnly);
        browser.followProcessDirectory = false;
        browser.currentDirectory = tmp.path();
        browser.Dir1_Change(folder);
        player.setMix(10, 5);
        player.selectMode(player::PlayMode::Single);
        window = std::make_unique<shell::MainWindow>(player, list, browser, state);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        settle();
    }
    // The 100 ms tick as the program runs it, then whatever painting it caused.
    void tick() {
        time.advance(100);
        player.tick();
        window->render();
        settle();
    }
    static void settle() {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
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
    QTest::mouseClick(w.window->label8(0), Qt::LeftButton);  // play: the first entry starts
    w.tick();
    PaintCounter paints(w.window.get());
    for (int i = 0; i < 10; ++i) w.tick();  // a second: the time display and the slider move
    auto* time = w.window->findChild<QLabel*>("Label1");
    auto* slider = w.window->findChild<QScrollBar*>("HScroll1");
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
    QTest::mouseClick(w.window->label8(0), Qt::LeftButton);
    w.tick();
    auto* slider = w.window->findChild<shell::SeekBar*>("HScroll1");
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
    auto* time = w.window->findChild<QLabel*>("Label1");
    ASSERT_TRUE(time);
    PaintCounter paints(w.window.get());
    w.state.Label1Colour = platform::Rgb{0, 128, 128};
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
