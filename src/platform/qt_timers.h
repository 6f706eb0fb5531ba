#pragma once
// Timers on QTimer; waits spin a local event loop.
#include "platform/timers.h"

namespace platform {

class QtTimers : public Timers {
  public:
    std::unique_ptr<Timer> periodic(int intervalMs, std::function<void()> tick) override;
    void later(std::function<void()> fn) override;
    void wait(double seconds) override;
    double nowMs() const override;
};

}  // namespace platform
