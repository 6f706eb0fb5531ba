#include "platform/background_thread.h"

#include <pthread.h>
#include <csignal>

namespace platform {

CloseSignalsBlocked::CloseSignalsBlocked() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&set, s);
    pthread_sigmask(SIG_BLOCK, &set, &saved_);
}

CloseSignalsBlocked::~CloseSignalsBlocked() {
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

}  // namespace platform
