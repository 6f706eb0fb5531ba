/*
 * Blocks the termination signals for a scope and names threads; signals the caller had already
 * blocked stay blocked afterwards.
 */
#include "platform/background_thread.h"

#include <pthread.h>
#include <csignal>
#include <cstring>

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

void nameThisThread(const char* name) {
    char shortName[16] = {};
    // The last byte stays zero, so a cut name is still terminated.
    std::strncpy(shortName, name, sizeof shortName - 1);
    pthread_setname_np(pthread_self(), shortName);
}

}  // namespace platform
