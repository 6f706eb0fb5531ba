/*
 * Keeps a list of shared entries, periodic and one-shot, and runs them by moving a number forward
 * instead of waiting. The scheduling calls only add entries; advance picks the earliest one due,
 * moves the time to it and calls its tick. The list and a timer's handle share the entry, so
 * dropping the handle just marks it dead and advance erases it at its end. The wall clock is
 * derived from the same number.
 */
#include "platform/virtual_timers.h"

#include <algorithm>

namespace platform {

struct VirtualTime::Entry {
    int interval = 100;
    double due = 0;
    bool enabled = true;
    bool alive = true;
    bool running = false;
    bool oneShot = false;
    std::function<void()> tick;
};

class VirtualTime::Handle : public Timer {
  public:
    Handle(std::shared_ptr<Entry> e, VirtualTime* vt) : e_(std::move(e)), vt_(vt) {}
    ~Handle() override { e_->alive = false; }
    void setEnabled(bool on) override {
        // Switching on again waits a full interval from now; a timer that is already on keeps its
        // due time.
        if (on && !e_->enabled) e_->due = vt_->now_ + e_->interval;
        e_->enabled = on;
    }
    bool enabled() const override { return e_->enabled; }

  private:
    std::shared_ptr<Entry> e_;
    VirtualTime* vt_;
};

VirtualTime::VirtualTime() = default;
VirtualTime::~VirtualTime() = default;

std::unique_ptr<Timer> VirtualTime::periodic(int intervalMs, std::function<void()> tick) {
    auto entry = std::make_shared<Entry>();
    entry->interval = intervalMs;
    entry->due = now_ + intervalMs;
    entry->tick = std::move(tick);
    entries_.push_back(entry);
    return std::make_unique<Handle>(entry, this);
}

void VirtualTime::later(std::function<void()> fn) {
    auto entry = std::make_shared<Entry>();
    entry->due = now_;
    entry->oneShot = true;
    entry->tick = std::move(fn);
    entries_.push_back(entry);
}

void VirtualTime::after(double seconds, std::function<void()> fn) {
    auto entry = std::make_shared<Entry>();
    entry->due = now_ + std::max(seconds, 0.0) * 1000.0;
    entry->oneShot = true;
    entry->tick = std::move(fn);
    entries_.push_back(entry);
}

void VirtualTime::moveTo(double ms) {
    if (ms <= now_) return;
    now_ = ms;
    if (observer_) observer_(now_);
}

void VirtualTime::advance(double ms) {
    const double end = now_ + ms;
    for (;;) {
        // The shared pointer keeps the entry valid while its tick adds entries or advances time
        // itself, both of which change the list.
        std::shared_ptr<Entry> next;
        for (auto& e : entries_)
            if (e->enabled && e->alive && !e->running && e->due <= end + 1e-9 &&
                (!next || e->due < next->due))
                next = e;
        if (!next) break;
        moveTo(next->due);
        next->due += next->interval;
        // With an interval of 100, a tick at 100 that itself advances to 450 leaves its timer due
        // at 200. It then runs once at 450, and 300 is already past, so the next due time is 550.
        if (next->due <= now_) next->due = now_ + next->interval;  // missed ticks are dropped
        next->running = true;
        if (next->oneShot) next->alive = false;
        next->tick();
        next->running = false;
    }
    // Does nothing when a tick has already taken time past `end`, as moveTo never goes back.
    moveTo(end);
    // One-shot entries that ran and timers whose handle is gone would otherwise pile up over a
    // long run and slow every step.
    std::erase_if(entries_, [](const auto& e) { return !e->alive && !e->running; });
}

void VirtualTime::setClock(double secondsSinceMidnight, int daySerial) {
    // Takes off the virtual time already run: 3600 set at now_ = 5000 stores 3595, which reads
    // back as 3600.
    clockBase_ = secondsSinceMidnight - now_ / 1000.0;
    day_ = daySerial;
}

double VirtualTime::secondsSinceMidnight() const {
    double s = clockBase_ + now_ / 1000.0;
    while (s >= 86400.0) s -= 86400.0;
    return s;
}

int VirtualTime::todaySerial() const {
    return day_ + static_cast<int>((clockBase_ + now_ / 1000.0) / 86400.0);
}

}  // namespace platform
