// The two limit boxes: reading a box's number, keeping the boxes in step, the MB limit.
#include "recorder/limit_boxes.h"

#include <gtest/gtest.h>

#include "platform/virtual_timers.h"
#include "recorder/recording_section.h"
#include "tests/fakes/fake_capture_device.h"
#include "tests/fakes/fake_dialogs.h"
#include "tests/fakes/fake_settings_store.h"

namespace {

using recorder::RecordingSection;

// A section on fakes, never loaded: its limit boxes alone.
struct BareSection {
    fakes::FakeCaptureDevice device;
    platform::VirtualTime time;
    fakes::FakeDialogs dialogs;
    fakes::FakeSettingsStore settings;
    // Declared last, so it is built after the fakes it is given and destroyed before them.
    RecordingSection s{device, time, dialogs, settings};
};

// Box 0 holds MB and box 1 minutes, at 60 x 176,400 = 10,584,000 bytes a minute. Results round
// down: 700 MB are 69.35 minutes, shown as 69, and -5 MB are -0.47, shown as -1. The typed box is
// rewritten as the number read from its start, or 0 if there is none or it is too large.
TEST(LimitBoxes, TypedNumber_KeepsTheOtherBoxInStep) {
    struct Case {
        int box;
        const char* typed;
        const char* mb;
        const char* minutes;
    } cases[] = {
        {0, "700", "700", "69"}, {1, "74", "746", "74"},  {0, "1", "1", "0"},
        {0, "12abc", "12", "1"}, {1, "abc", "0", "0"},    {0, "", "0", "0"},
        {0, " 050", "50", "4"},  {1, "7.5", "75", "7.5"}, {0, "-5", "-5", "-1"},
        {0, "1e400", "0", "0"},  {0, "1e20", "0", "0"},
    };
    for (const auto& c : cases) {
        BareSection bare;
        RecordingSection& s = bare.s;
        s.editLimitBox(c.box, c.typed);
        EXPECT_EQ(s.limitBoxes[0], c.mb) << c.typed;
        EXPECT_EQ(s.limitBoxes[1], c.minutes) << c.typed;
        EXPECT_FALSE(s.syncingLimitBoxes);
    }
}

TEST(LimitBoxes, WhileBusy_ChangeIsIgnored) {
    BareSection bare;
    RecordingSection& s = bare.s;
    // The flag marks an update in progress; an edit that arrives meanwhile must not set off
    // another one.
    s.syncingLimitBoxes = true;
    s.editLimitBox(0, "700");
    EXPECT_EQ(s.limitBoxes[1], "0");
}

TEST(SizeLimit, StopsMixLengthSecondsEarly) {
    // MixLength 5, 1 MB: 1,048,576 - 882,000 = 166,576.
    EXPECT_FALSE(recorder::sizeLimitReached("1", 5, 166576));
    // The limit itself is still allowed; one byte more reaches it.
    EXPECT_TRUE(recorder::sizeLimitReached("1", 5, 166577));
    // A limit of 0 or an empty box means no limit.
    EXPECT_FALSE(recorder::sizeLimitReached("0", 5, 2000000000));
    EXPECT_FALSE(recorder::sizeLimitReached("", 5, 2000000000));
    // The number is read up to the first other character, so the unit does no harm.
    EXPECT_TRUE(recorder::sizeLimitReached("700 MB", 3, 700 * 1048576 - 3 * 176400 + 1));
}

}  // namespace
