/*
 * Prints start-up moments to standard error in milliseconds since an origin, which is read once
 * from the environment or taken from the first moment marked.
 */
#include "app/startup_timing.h"

#include <time.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace app {

namespace {

struct Timing {
    bool on = false;
    long long origin = 0;  // 0: the first moment marked
};

const Timing& timing() {
    static const Timing t = [] {
        Timing r;
        const char* env = std::getenv("BLENDWAVE_TIMING");
        r.on = env != nullptr;
        if (!r.on) return r;
        char* end = nullptr;
        const long long given = std::strtoll(env, &end, 10);
        // Text that is not wholly a number above 1, such as "1" or "12ms", leaves timing on with
        // origin 0.
        if (end != env && *end == '\0' && given > 1) r.origin = given;
        return r;
    }();
    return t;
}

}  // namespace

long long startupClock() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

bool startupTiming() {
    return timing().on;
}

void markStartup(const char* moment, long long at) {
    const Timing& t = timing();
    if (!t.on) return;
    static std::atomic<long long> first{0};
    long long origin = t.origin;
    if (origin == 0) {
        long long none = 0;
        // A failed exchange loads the stored reading into none, so when threads race, one sets the
        // origin and the others use it.
        origin = first.compare_exchange_strong(none, at) ? at : none;
    }
    std::fprintf(stderr, "sonodrive: %s at %.1f ms\n", moment,
                 static_cast<double>(at - origin) / 1e6);
}

}  // namespace app
