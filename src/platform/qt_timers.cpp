#include "platform/qt_timers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <QTimerEvent>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace platform {

namespace {

// The longest interval a QTimer holds (a signed 32-bit count of milliseconds), and the longest
// wait taken at all: a hundred years is forever to a player.
constexpr int kMaxTimerIntervalMs = std::numeric_limits<int>::max();
constexpr double kLongestWaitMs = 100.0 * 365 * 24 * 3600 * 1000;

QElapsedTimer& monotonic() {
    static QElapsedTimer t = [] {
        QElapsedTimer e;
        e.start();
        return e;
    }();
    return t;
}

double monotonicMs() {
    return static_cast<double>(monotonic().nsecsElapsed()) / 1e6;
}

}  // namespace

namespace detail {

// One interval's beat. It is a single-shot Qt timer armed anew, for the next multiple of the
// interval, before the ticks run: so a tick that waits (a nested event loop, as the recorder's
// fade-out at its size limit does) lets the other timers go on ticking meanwhile, while it is
// not entered again itself, as with a timer of its own. A timer that ticked inside such a wait
// does not tick a second time when the waiting tick returns.
class Beat : public QObject {
  public:
    struct Member {
        std::function<void()> tick;
        bool enabled = true;
        bool running = false;
        bool removed = false;
        std::uint64_t lastBeat = 0;   // the beat it last ticked on
        std::uint64_t createdAt = 0;  // the beat running when it was made
    };

    explicit Beat(int intervalMs) : intervalMs_(std::max(intervalMs, 0)) {}

    Member* add(std::function<void()> tick) {
        members_.push_back(std::make_unique<Member>());
        Member* m = members_.back().get();
        m->tick = std::move(tick);
        m->createdAt = beats_;
        startIfIdle();
        return m;
    }

    void remove(Member* m) {
        // Erased once no beat runs: the tick may be the one running now.
        m->removed = true;
        m->enabled = false;
        if (dispatching_ == 0) compact();
        stopIfUnused();
    }

    void setEnabled(Member* m, bool on) {
        if (m->enabled == on) return;
        m->enabled = on;
        if (on)
            startIfIdle();
        else
            stopIfUnused();
    }

  protected:
    void timerEvent(QTimerEvent* e) override {
        if (e->timerId() != timerId_) return;
        killTimer(timerId_);
        timerId_ = 0;
        const std::uint64_t beat = ++beats_;
        // The next beat keeps the phase; one fallen behind (a long tick) skips what it missed.
        const double now = monotonicMs();
        next_ += intervalMs_;
        if (next_ <= now) next_ = now + intervalMs_;
        arm(now);
        ++dispatching_;
        for (std::size_t i = 0; i < members_.size(); ++i) {
            Member& m = *members_[i];
            // Members made during this beat tick from the next one on.
            if (!m.enabled || m.running || m.lastBeat >= beat || m.createdAt >= beat) continue;
            m.lastBeat = beat;
            m.running = true;
            m.tick();
            m.running = false;
        }
        --dispatching_;
        if (dispatching_ == 0) compact();
        stopIfUnused();
    }

  private:
    bool anyEnabled() const {
        return std::any_of(members_.begin(), members_.end(),
                           [](const auto& m) { return m->enabled; });
    }
    void startIfIdle() {
        if (timerId_ != 0 || !anyEnabled()) return;
        const double now = monotonicMs();
        next_ = now + intervalMs_;
        arm(now);
    }
    void stopIfUnused() {
        if (timerId_ == 0 || anyEnabled()) return;
        killTimer(timerId_);
        timerId_ = 0;
    }
    void arm(double now) {
        const double left = std::clamp(std::ceil(next_ - now), 0.0, double{kMaxTimerIntervalMs});
        timerId_ = startTimer(static_cast<int>(left), Qt::PreciseTimer);
    }
    void compact() {
        std::erase_if(members_, [](const auto& m) { return m->removed; });
    }

    const int intervalMs_;
    std::vector<std::unique_ptr<Member>> members_;
    int timerId_ = 0;
    double next_ = 0;
    std::uint64_t beats_ = 0;
    int dispatching_ = 0;
};

}  // namespace detail

namespace {

class BeatTimer : public Timer {
  public:
    BeatTimer(std::shared_ptr<detail::Beat> beat, std::function<void()> tick)
        : beat_(std::move(beat)), member_(beat_->add(std::move(tick))) {}
    ~BeatTimer() override { beat_->remove(member_); }
    void setEnabled(bool on) override { beat_->setEnabled(member_, on); }
    bool enabled() const override { return member_->enabled; }

  private:
    std::shared_ptr<detail::Beat> beat_;
    detail::Beat::Member* member_;
};

}  // namespace

QtTimers::QtTimers() = default;
QtTimers::~QtTimers() = default;

std::unique_ptr<Timer> QtTimers::periodic(int intervalMs, std::function<void()> tick) {
    intervalMs = std::max(intervalMs, 0);
    std::shared_ptr<detail::Beat>& beat = beats_[intervalMs];
    if (!beat) beat = std::make_shared<detail::Beat>(intervalMs);
    return std::make_unique<BeatTimer>(beat, std::move(tick));
}

void QtTimers::later(std::function<void()> fn) {
    QTimer::singleShot(0, qApp, std::move(fn));
}

void QtTimers::after(double seconds, std::function<void()> fn) {
    const double ms = std::clamp(seconds * 1000.0, 0.0, double{kMaxTimerIntervalMs});
    QTimer::singleShot(static_cast<int>(std::lround(ms)), Qt::PreciseTimer, qApp, std::move(fn));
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
    return monotonicMs();
}

}  // namespace platform
