#pragma once
// A file may grow by at most a given number of bytes while this lives, as on a disk that is
// nearly full: writes past it fail (the signal they would raise is ignored meanwhile).
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

namespace recorder_test {

struct FileSizeCap {
    explicit FileSizeCap(rlim_t bytes) {
        EXPECT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
        oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old;
        small.rlim_cur = bytes;
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    ~FileSizeCap() {
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
    }
    FileSizeCap(const FileSizeCap&) = delete;
    FileSizeCap& operator=(const FileSizeCap&) = delete;

    struct rlimit old {};
    void (*oldHandler)(int) = nullptr;
};

}  // namespace recorder_test
