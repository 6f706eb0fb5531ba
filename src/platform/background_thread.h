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

template <class F>
std::thread startBackgroundThread(F&& f) {
    CloseSignalsBlocked blocked;
    return std::thread(std::forward<F>(f));
}

}  // namespace platform
