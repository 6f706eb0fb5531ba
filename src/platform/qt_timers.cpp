#include "platform/qt_timers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <limits>

namespace platform {

namespace {

// The longest interval a QTimer holds (a signed 32-bit count of milliseconds), and the longest
// wait taken at all: a hundred years is forever to a player.
constexpr int kMaxTimerIntervalMs = std::numeric_limits<int>::max();
constexpr double kLongestWaitMs = 100.0 * 365 * 24 * 3600 * 1000;

class QtTimer : public Timer {
  public:
    QtTimer(int intervalMs, std::function<void()> tick) : tick_(std::move(tick)) {
        timer_.setInterval(std::max(intervalMs, 0));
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
    // A wait longer than a timer's interval can hold runs as several timers in turn.
    if (!(seconds > 0)) return;
    const double end = nowMs() + std::min(seconds * 1000.0, kLongestWaitMs);
    do {
        const double left = std::clamp(end - nowMs(), 0.0, double{kMaxTimerIntervalMs});
        QEventLoop loop;
        QTimer::singleShot(static_cast<int>(left), Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
    } while (end - nowMs() >= 1);
}

double QtTimers::nowMs() const {
    return static_cast<double>(monotonic().nsecsElapsed()) / 1e6;
}

}  // namespace platform
