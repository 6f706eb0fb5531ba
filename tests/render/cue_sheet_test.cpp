#include <gtest/gtest.h>

#include "render/cue_sheet.h"

using namespace render;

TEST(CueSheet, TimesAreCdFramesAtOrBeforeTheSample) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "00:00:00"},
        {587, "00:00:00"},  // 587 samples: 0.998 of a CD frame
        {588, "00:00:01"},  // 44100 / 75 samples: one CD frame
        {44100, "00:01:00"},
        {44100 * 61 + 588 * 74, "01:01:74"},
        {44100LL * 6000, "100:00:00"},  // past 99 minutes the minutes go on
    };
    for (auto [sample, text] : cases) EXPECT_EQ(cueTime(sample, 44100), text) << sample;
}

TEST(CueSheet, OneTrackPerSongWithTitleFileAndExactSample) {
    const std::vector<CueTrack> tracks = {
        {"First", "/music/First.mp3", 0},
        {"Say \"hi\"", "/music/Say \"hi\".wav", 44100 * 5 + 7},
    };
    EXPECT_EQ(cueSheet("mix.flac", 44100, tracks).toStdString(),
              "REM COMMENT \"sonodrive-render\"\n"
              "REM SAMPLE_RATE 44100\n"
              "FILE \"mix.flac\" WAVE\n"
              "  TRACK 01 AUDIO\n"
              "    TITLE \"First\"\n"
              "    REM FILE \"/music/First.mp3\"\n"
              "    REM SAMPLE 0\n"
              "    INDEX 01 00:00:00\n"
              "  TRACK 02 AUDIO\n"
              "    TITLE \"Say \u201Dhi\u201D\"\n"
              "    REM FILE \"/music/Say \u201Dhi\u201D.wav\"\n"
              "    REM SAMPLE 220507\n"
              "    INDEX 01 00:05:00\n");
}

TEST(CueSheet, TracksFromTheFilesEndOnAreLeftOut) {
    const std::vector<CueTrack> tracks = {
        {"a", "a.wav", 0}, {"b", "b.wav", 999}, {"c", "c.wav", 1000}};
    const auto within = tracksWithin(tracks, 1000);
    ASSERT_EQ(within.size(), 2u);
    EXPECT_EQ(within.back().title, "b");
}
