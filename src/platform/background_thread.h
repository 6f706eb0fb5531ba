#pragma once
// Threads the program starts never take the termination signals (SIGTERM, SIGINT, SIGHUP):
// the program's handler runs on the main thread. A thread is created with the signals
// blocked, so it inherits that mask, and so does every thread a library starts from it.
#include <csignal>
#include <thread>
#include <utility>

namespace platform {

// Blocks the termination signals in the calling thread while it lives; threads created
// meanwhile (by this code or by a library it calls) keep them blocked for good.
class CloseSignalsBlocked {
  public:
    CloseSignalsBlocked();
    ~CloseSignalsBlocked();
    CloseSignalsBlocked(const CloseSignalsBlocked&) = delete;
    CloseSignalsBlocked& operator=(const CloseSignalsBlocked&) = delete;

  private:
    sigset_t saved_;  // the caller's mask, restored at the end
};

// Names the calling thread, as `top -H`, `perf` and debuggers show it (the first 15 bytes).
void nameThisThread(const char* name);

// A thread named `name` (a string that outlives it, such as a literal) running `f`.
template <class F>
std::thread startBackgroundThread(const char* name, F&& f) {
    CloseSignalsBlocked blocked;
    return std::thread([name, f = std::forward<F>(f)]() mutable {
        nameThisThread(name);
        f();
    });
}

}  // namespace platform
