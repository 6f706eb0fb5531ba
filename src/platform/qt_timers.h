#pragma once
// Timers on the Qt event loop.
#include <map>
#include <memory>

#include "platform/timers.h"

namespace platform {

namespace detail {
class Beat;
}

// Periodic timers of one interval share one beat: one wake-up of the event loop runs every
// enabled timer of that interval, in the order they were made, instead of each waking the
// program on a phase of its own. Each timer keeps its interval; one enabled while others of
// its interval run joins their beat, one enabled alone starts the beat afresh.
class QtTimers : public Timers {
  public:
    QtTimers();
    ~QtTimers() override;
    std::unique_ptr<Timer> periodic(int intervalMs, std::function<void()> tick) override;
    void later(std::function<void()> fn) override;
    void after(double seconds, std::function<void()> fn) override;
    double nowMs() const override;

  private:
    std::map<int, std::shared_ptr<detail::Beat>> beats_;
};

}  // namespace platform
