/*
 * Checks what a failed step leaves in the log, either recorded directly or thrown inside the
 * skipping helpers. The file tests write to a log in a temporary folder and read it back as text.
 * The helpers are not handed a log: they use the one a ScopedFailureLog has installed, so it must
 * be alive while the step runs. Two further tests cover standard error and the environment
 * variables that choose the outputs.
 */
#include "platform/failure_log.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "platform/skip_on_failure.h"

namespace {

// A file that does not exist reads as an empty string, so comparing with "" covers both an empty
// log and one that was not created.
std::string contentsOf(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class FailureLogTest : public ::testing::Test {
  protected:
    QTemporaryDir dir_;
    // Initialised from dir_, so it must stay declared after it. The folders in this path do not
    // exist yet; the log has to create them.
    std::string file_ = dir_.filePath("cache/blendwave/blendwave.log").toStdString();
};

TEST_F(FailureLogTest, ASkippedStepLeavesItsNameAndReasonInTheFile) {
    platform::FailureLog log(file_, false);
    platform::ScopedFailureLog installed(log);
    platform::skipOnFailure("release deck A", [] { throw std::runtime_error("graph not open"); });
    // An int is not a std::exception and carries no message, so the reason becomes the fixed text
    // looked for below.
    EXPECT_FALSE(platform::succeeds("open the capture", [] { throw 42; }));

    const std::string text = contentsOf(file_);
    EXPECT_NE(text.find("] release deck A: graph not open\n"), std::string::npos) << text;
    EXPECT_NE(text.find("] open the capture: unknown exception\n"), std::string::npos) << text;
}

TEST_F(FailureLogTest, AStepWithoutANameGoesByItsFunctionAndLine) {
    platform::FailureLog log(file_, false);
    platform::ScopedFailureLog installed(log);
    const int line = __LINE__ + 1;
    platform::skipOnFailure([] { throw std::runtime_error("no such file"); });

    const std::string text = contentsOf(file_);
    const std::string where = "failure_log_test.cpp:" + std::to_string(line) + "): no such file";
    EXPECT_NE(text.find("TestBody ("), std::string::npos) << text;
    EXPECT_NE(text.find(where), std::string::npos) << text;
}

TEST_F(FailureLogTest, AStepThatRunsToItsEndLeavesNothing) {
    platform::FailureLog log(file_, false);
    platform::ScopedFailureLog installed(log);
    EXPECT_TRUE(platform::succeeds("tick", [] {}));
    EXPECT_EQ(contentsOf(file_), "");
}

TEST_F(FailureLogTest, ARepeatedFailureIsCountedNotWrittenAgain) {
    {
        // Five equal records give one written line and a count of 4, since the first is the line
        // itself. The inner block destroys the log before the file is read.
        platform::FailureLog log(file_, false);
        for (int i = 0; i < 5; ++i) log.record("show the time", "no deck");
        log.record("stop", "busy");
    }
    const std::string text = contentsOf(file_);
    EXPECT_EQ(text.find("show the time"), text.rfind("show the time")) << text;
    EXPECT_NE(text.find("(the failure above repeated 4 more times)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("stop: busy\n"), std::string::npos) << text;
}

TEST_F(FailureLogTest, TheFileKeepsItsNewestLinesWithinItsBound) {
    constexpr std::size_t bound = 4096;
    platform::FailureLog log(file_, false, bound);
    // A line takes at least 17 bytes even without its time, so 1000 of them exceed the bound of
    // 4096 and old ones must go. The lower limit of 1024 catches a trim that drops nearly
    // everything.
    for (int i = 0; i < 1000; ++i) log.record("step " + std::to_string(i), "failed");

    const std::string text = contentsOf(file_);
    EXPECT_LE(text.size(), bound);
    EXPECT_GE(text.size(), bound / 4);
    EXPECT_NE(text.find("] step 999: failed\n"), std::string::npos);
    EXPECT_EQ(text.find("] step 0: failed\n"), std::string::npos);
    EXPECT_EQ(text.front(), '2');  // starts on a whole line, with its time
    EXPECT_EQ(text.back(), '\n');
}

TEST_F(FailureLogTest, WithBlendwaveLogEachFailureIsOneLineOnStandardError) {
    platform::FailureLog log("", true);
    platform::ScopedFailureLog installed(log);
    testing::internal::CaptureStderr();
    // The line break inside the reason must turn into a space, or one failure would spread over
    // two lines.
    platform::skipOnFailure("read settings",
                            [] { throw std::runtime_error("Permission\ndenied"); });
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "blendwave: read settings: Permission denied\n");
}

TEST_F(FailureLogTest, TheEnvironmentChoosesTheFileAndStandardError) {
    const std::string cache = dir_.path().toStdString();
    ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    EXPECT_EQ(platform::FailureLog::defaultFile(), cache + "/blendwave/blendwave.log");
    ::setenv("XDG_CACHE_HOME", "relative", 1);
    ::setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(platform::FailureLog::defaultFile(), "/home/someone/.cache/blendwave/blendwave.log");

    ::setenv("BLENDWAVE_LOG", "1", 1);
    EXPECT_TRUE(platform::FailureLog::standardErrorWanted());
    ::setenv("BLENDWAVE_LOG", "0", 1);
    EXPECT_FALSE(platform::FailureLog::standardErrorWanted());
    ::unsetenv("BLENDWAVE_LOG");
    EXPECT_FALSE(platform::FailureLog::standardErrorWanted());
}

}  // namespace
