#include "platform/background_thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <csignal>
#include <fstream>
#include <string>

namespace {

// What the system shows of the calling thread: its name, and whether each termination signal
// is blocked in it.
struct Seen {
    std::string name;
    bool blocked[3] = {};
};

Seen seenFromInside() {
    Seen seen;
    std::ifstream comm("/proc/thread-self/comm");
    std::getline(comm, seen.name);
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    const int signals[] = {SIGTERM, SIGINT, SIGHUP};
    for (int i = 0; i < 3; ++i) seen.blocked[i] = sigismember(&mask, signals[i]) == 1;
    return seen;
}

TEST(BackgroundThread, NamedAsAskedAndDeafToTerminationSignals) {
    struct Case {
        const char* name;
        const char* shown;
    } cases[] = {
        {"decoder", "decoder"},
        {"a-name-longer-than-the-system-keeps", "a-name-longer-t"},  // 15 bytes are kept
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Seen seen;
        platform::startBackgroundThread(c.name, [&seen] { seen = seenFromInside(); }).join();
        EXPECT_EQ(seen.name, c.shown);
        for (bool blocked : seen.blocked) EXPECT_TRUE(blocked);
    }
    // The caller's own mask is as it was.
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    EXPECT_EQ(sigismember(&mask, SIGTERM), 0);
}

}  // namespace
