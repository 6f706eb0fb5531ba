#pragma once
// Virtual time for time-driven logic: periodic callbacks run by advance(ms); a wait advances
// virtual time, running the timers due inside it, as the real wait does.
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "platform/clock.h"
#include "platform/timers.h"

namespace fakes {

class VirtualTime : public platform::Timers, public platform::Clock {
  public:
    std::unique_ptr<platform::Timer> periodic(int intervalMs, std::function<void()> tick) override {
        auto entry = std::make_shared<Entry>();
        entry->interval = intervalMs;
        entry->due = now_ + intervalMs;
        entry->tick = std::move(tick);
        entries_.push_back(entry);
        return std::make_unique<Handle>(entry, this);
    }

    // A one-shot entry due now: it runs in the current (or next) advance, after the tick that
    // asked for it has returned.
    void later(std::function<void()> fn) override {
        auto entry = std::make_shared<Entry>();
        entry->due = now_;
        entry->oneShot = true;
        entry->tick = std::move(fn);
        entries_.push_back(entry);
    }

    void wait(double seconds) override {
        ++waits_;
        waitedMs_ += seconds * 1000.0;
        advance(seconds * 1000.0);
    }
    double nowMs() const override { return now_; }

    // Runs every timer due up to now + ms, in time order (ties in creation order). As with
    // QTimer, a timer whose tick is still running (it waits inside) is not entered again, and
    // time never runs backwards when a tick waits.
    void advance(double ms) {
        const double end = now_ + ms;
        for (;;) {
            std::shared_ptr<Entry> next;
            for (auto& e : entries_)
                if (e->enabled && e->alive && !e->running && e->due <= end + 1e-9 &&
                    (!next || e->due < next->due))
                    next = e;
            if (!next) break;
            now_ = std::max(now_, next->due);
            next->due += next->interval;
            if (next->due <= now_) next->due = now_ + next->interval;  // missed ticks are dropped
            next->running = true;
            if (next->oneShot) next->alive = false;
            next->tick();
            next->running = false;
        }
        now_ = std::max(now_, end);
    }

    // Clock: midnight-based seconds follow virtual time from `startSeconds`.
    void setClock(double secondsSinceMidnight, int daySerial) {
        clockBase_ = secondsSinceMidnight - now_ / 1000.0;
        day_ = daySerial;
    }
    double secondsSinceMidnight() const override {
        double s = clockBase_ + now_ / 1000.0;
        while (s >= 86400.0) s -= 86400.0;
        return s;
    }
    int todaySerial() const override {
        return day_ + static_cast<int>((clockBase_ + now_ / 1000.0) / 86400.0);
    }

    int waits() const { return waits_; }
    double waitedMs() const { return waitedMs_; }

  private:
    struct Entry {
        int interval = 100;
        double due = 0;
        bool enabled = true;
        bool alive = true;
        bool running = false;
        bool oneShot = false;
        std::function<void()> tick;
    };
    class Handle : public platform::Timer {
      public:
        Handle(std::shared_ptr<Entry> e, VirtualTime* vt) : e_(std::move(e)), vt_(vt) {}
        ~Handle() override { e_->alive = false; }
        void setEnabled(bool on) override {
            if (on && !e_->enabled) e_->due = vt_->now_ + e_->interval;
            e_->enabled = on;
        }
        bool enabled() const override { return e_->enabled; }

      private:
        std::shared_ptr<Entry> e_;
        VirtualTime* vt_;
    };

    double now_ = 0;
    double clockBase_ = 12 * 3600.0;
    int day_ = 46000;
    int waits_ = 0;
    double waitedMs_ = 0;
    std::vector<std::shared_ptr<Entry>> entries_;
};

}  // namespace fakes
