#include "platform/qt_timers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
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

// The longest interval a QTimer holds (a signed 32-bit count of milliseconds).
constexpr int kMaxTimerIntervalMs = std::numeric_limits<int>::max();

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

// One interval's beat: a single-shot Qt timer armed anew, for the next multiple of the interval,
// before the ticks run, so a long tick shifts no phase. A tick may make, enable, disable or
// destroy timers, its own included.
class Beat : public QObject {
  public:
    struct Member {
        std::function<void()> tick;
        bool enabled = true;
        bool removed = false;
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
            if (!m.enabled || m.createdAt >= beat) continue;
            m.tick();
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

double QtTimers::nowMs() const {
    return monotonicMs();
}

}  // namespace platform
