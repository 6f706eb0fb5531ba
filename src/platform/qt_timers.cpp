#include "platform/qt_timers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace platform {

namespace {

class QtTimer : public Timer {
  public:
    QtTimer(int intervalMs, std::function<void()> tick) : tick_(std::move(tick)) {
        timer_.setInterval(intervalMs);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick_(); });
        timer_.start();
    }
    void setEnabled(bool on) override {
        if (on && !timer_.isActive()) timer_.start();
        if (!on) timer_.stop();
    }
    bool enabled() const override { return timer_.isActive(); }

  private:
    QTimer timer_;
    std::function<void()> tick_;
};

QElapsedTimer& monotonic() {
    static QElapsedTimer t = [] {
        QElapsedTimer e;
        e.start();
        return e;
    }();
    return t;
}

}  // namespace

std::unique_ptr<Timer> QtTimers::periodic(int intervalMs, std::function<void()> tick) {
    return std::make_unique<QtTimer>(intervalMs, std::move(tick));
}

void QtTimers::later(std::function<void()> fn) {
    QTimer::singleShot(0, qApp, std::move(fn));
}

void QtTimers::wait(double seconds) {
    // A local event loop quit by a single-shot timer: timers and input run meanwhile, and the
    // length is measured on a monotonic clock, so a wait across midnight ends like any other.
    if (seconds <= 0) return;
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000.0), Qt::PreciseTimer, &loop,
                       &QEventLoop::quit);
    loop.exec();
}

double QtTimers::nowMs() const {
    return static_cast<double>(monotonic().nsecsElapsed()) / 1e6;
}

}  // namespace platform
