// Test entry point: a QApplication on the offscreen platform (unless one is set), then GoogleTest.
#include <gtest/gtest.h>
#include <QApplication>

#include "platform/failure_log.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The failures tests provoke stay out of the user's log file; BLENDWAVE_LOG=1 still shows them.
    platform::FailureLog failures("", platform::FailureLog::standardErrorWanted());
    platform::ScopedFailureLog installed(failures);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
