// The main window at the display's scale (QT_SCALE_FACTOR; tests/CMakeLists.txt runs this at 1,
// 1.25, 1.5 and 2): a click at the centre of each button, in the device pixels a window system
// delivers, hits that button and no other.
#include <gtest/gtest.h>
#include <qpa/qplatformwindow.h>
#include <qpa/qwindowsysteminterface.h>
#include <QWindow>
#include <vector>

#include "shell/hit_area.h"
#include "tests/shell/window_world.h"

namespace {

using shelltest::WindowWorld;

// Press and release at `devicePixel` of the window, as the window system reports a click.
void clickAtDevicePixel(QWindow* window, QPointF devicePixel) {
    const QPointF global = devicePixel + QPointF(window->handle()->geometry().topLeft());
    for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
        QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::SynchronousDelivery>(
            window, devicePixel, global,
            type == QEvent::MouseButtonPress ? Qt::MouseButtons(Qt::LeftButton) : Qt::NoButton,
            Qt::LeftButton, type);
}

TEST(Scale, ClickAtEachButtonsCentre_HitsThatButton) {
    WindowWorld w;
    QWindow* window = w.window->windowHandle();
    ASSERT_NE(window, nullptr);
    const double scale = window->devicePixelRatio();
    if (const QByteArray asked = qgetenv("QT_SCALE_FACTOR"); !asked.isEmpty()) {
        EXPECT_DOUBLE_EQ(scale, asked.toDouble()) << "the scale is passed through, not rounded";
    }
    // Nothing the buttons do is wanted here: each click is only counted.
    w.window->handlers().closeRequested = [] {};
    w.window->handlers().trayReachable = [] { return true; };
    std::vector<QWidget*> buttons;
    for (int i = 0; i < 6; ++i) buttons.push_back(w.window->transportButton(i));
    for (int i = 0; i < 4; ++i) buttons.push_back(w.window->modeButton(i));
    std::vector<QWidget*> hit;
    struct Counter : QObject {
        std::vector<QWidget*>* hit;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::MouseButtonPress) hit->push_back(static_cast<QWidget*>(o));
            return false;
        }
    } counter;
    counter.hit = &hit;
    for (QWidget* b : buttons) b->installEventFilter(&counter);
    // The time display, then "X" and "_" (which hides the window: the last).
    for (QWidget* b : {static_cast<QWidget*>(w.window->timeDisplay()),
                       static_cast<QWidget*>(w.window->cornerButton(0)),
                       static_cast<QWidget*>(w.window->cornerButton(1))}) {
        b->installEventFilter(&counter);
        buttons.push_back(b);
    }
    for (QWidget* b : buttons) {
        hit.clear();
        const QRectF r(b->mapTo(w.window.get(), QPoint(0, 0)), QSizeF(b->size()));
        clickAtDevicePixel(window, r.center() * scale);
        ASSERT_EQ(hit.size(), 1u) << b->objectName().toStdString() << " at scale " << scale;
        EXPECT_EQ(hit[0], b) << b->objectName().toStdString() << " at scale " << scale;
    }
}

}  // namespace
