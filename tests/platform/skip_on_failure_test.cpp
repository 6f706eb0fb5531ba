/*
 * Pins how two wrappers treat a step that throws: skipOnFailure drops the exception so the caller
 * goes on, and succeeds turns it into false.
 */
#include "platform/skip_on_failure.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(SkipOnFailure, AFailingStepIsSwallowedAndTheNextOneRuns) {
    int ran = 0;
    platform::skipOnFailure([&] {
        ++ran;
        throw std::runtime_error("step fails");
    });
    platform::skipOnFailure([&] { ++ran; });
    // The first step counts before it throws, so 2 proves that both ran.
    EXPECT_EQ(ran, 2);
}

TEST(SkipOnFailure, SucceedsTellsWhetherTheStepRanToItsEnd) {
    bool reachedEnd = false;
    EXPECT_TRUE(platform::succeeds([&] { reachedEnd = true; }));
    EXPECT_TRUE(reachedEnd);

    reachedEnd = false;
    EXPECT_FALSE(platform::succeeds([&] {
        throw 42;  // not a std::exception either
        reachedEnd = true;
    }));
    EXPECT_FALSE(reachedEnd);
}

}  // namespace
