#pragma once
// Periodic timers and single-shot steps on the event loop. Nothing here waits: work that pauses
// is a step run later, so no handler ever runs inside another.
#include <functional>
#include <memory>

namespace platform {

class Timer {
  public:
    virtual ~Timer() = default;
    virtual void setEnabled(bool on) = 0;
    virtual bool enabled() const = 0;
};

class Timers {
  public:
    virtual ~Timers() = default;
    // A timer calling `tick` every `intervalMs` while enabled; it starts enabled.
    virtual std::unique_ptr<Timer> periodic(int intervalMs, std::function<void()> tick) = 0;
    // Runs `fn` once from the event loop, after the handler now running has returned. For work
    // that waits (a fade-out) but is asked for from inside a timer's tick: a timer is not
    // entered again while its own tick runs, so waiting there would stall it.
    virtual void later(std::function<void()> fn) = 0;
    // Runs `fn` once from the event loop, `seconds` from now (measured on nowMs's clock): the
    // next step of work that pauses, so no handler ever waits inside another.
    virtual void after(double seconds, std::function<void()> fn) = 0;
    // Milliseconds on a clock that never jumps (midnight included).
    virtual double nowMs() const = 0;
};

}  // namespace platform
