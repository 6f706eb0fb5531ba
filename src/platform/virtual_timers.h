#pragma once
// Timers and clock on virtual time, beside the Qt ones: periodic callbacks and single-shot steps
// run by advance(ms).
// Time-driven logic runs on it as fast as it can compute: the tests step it, and the offline
// render drives the player through a whole list this way.
#include <functional>
#include <memory>
#include <vector>

#include "platform/clock.h"
#include "platform/timers.h"

namespace platform {

class VirtualTime : public Timers, public Clock {
  public:
    VirtualTime();
    ~VirtualTime() override;

    std::unique_ptr<Timer> periodic(int intervalMs, std::function<void()> tick) override;
    // A one-shot entry due now: it runs in the current (or next) advance, after the tick that
    // asked for it has returned.
    void later(std::function<void()> fn) override;
    void after(double seconds, std::function<void()> fn) override;
    double nowMs() const override { return now_; }

    // Runs every timer and step due up to now + ms, in time order (ties in creation order). A
    // tick that advances time itself does not enter its own timer again.
    void advance(double ms);

    // Called each time virtual time moves forward, with the new time, before the timers due
    // then run: whatever follows time (an offline output that has to have played up to now)
    // catches up there.
    void onAdvance(std::function<void(double nowMs)> observer) { observer_ = std::move(observer); }

    // Clock: midnight-based seconds follow virtual time from `secondsSinceMidnight`.
    void setClock(double secondsSinceMidnight, int daySerial);
    double secondsSinceMidnight() const override;
    int todaySerial() const override;

  private:
    struct Entry;
    class Handle;
    void moveTo(double ms);

    double now_ = 0;
    double clockBase_ = 12 * 3600.0;
    int day_ = 46000;
    std::vector<std::shared_ptr<Entry>> entries_;
    std::function<void(double)> observer_;
};

}  // namespace platform
