/*
 * Checks the text of a cue sheet without rendering audio: start samples become minute:second:frame
 * times, and tracks become quoted lines with the exact sample kept beside the rounded time. Tracks
 * starting at or past the file's end are dropped by a separate call before a sheet is made. The
 * last test decodes the sheet again and checks its line structure under hostile names.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QStringDecoder>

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
    // The second track starts 7 samples past 5 seconds: INDEX rounds down to 00:05:00, so only REM
    // SAMPLE 220507 keeps the exact start.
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
    // The end is exclusive: with 1000 frames, a start at 999 stays and one at 1000 goes.
    const auto within = tracksWithin(tracks, 1000);
    ASSERT_EQ(within.size(), 2u);
    EXPECT_EQ(within.back().title, "b");
}

// Whatever a title or a file name holds, the sheet stays one valid UTF-8 line per field and every
// quoted field ends where it began.
TEST(CueSheet, OddNames_StillAValidSheet) {
    const QString notUtf8 = QFile::decodeName(QByteArray("/music/caf\xe9 \xff.mp3"));
    // The last title's literal is split because a hex escape would otherwise take the following e
    // as another digit.
    const std::vector<CueTrack> tracks = {
        {"Line one\nLine two\r\n", "/music/a\nb.mp3", 0},
        {"Tab\there\x01\x7f and \u2028", "/music/\"quoted\".wav", 588},
        {QString(QChar(0xD800)) + "lone" + QChar(0xDC00), notUtf8, 1176},
        {QString::fromUtf8("Ren\xc3\xa9"
                           "e \xf0\x9f\x8e\xb5"),
         "/music/x.flac", 1764},
    };
    const QByteArray sheet = cueSheet("mix \"1\".wav", 44100, tracks).toUtf8();
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString back = utf8.decode(sheet);
    EXPECT_FALSE(utf8.hasError());
    const QStringList lines = back.split(u'\n');
    // Three header lines, five for each of four tracks, and the empty piece after the final break;
    // a line break surviving in a name would raise the count.
    ASSERT_EQ(lines.size(), 3 + 5 * 4 + 1);  // the text ends in a line break
    EXPECT_TRUE(lines.last().isEmpty());
    for (const QString& line : lines.mid(0, lines.size() - 1)) {
        SCOPED_TRACE(line.toStdString());
        // Catches tabs, carriage returns and other control characters, but not U+2028, which is in
        // the line separator category.
        for (QChar c : line) EXPECT_NE(c.category(), QChar::Other_Control);
        EXPECT_TRUE(line.count(u'"') == 0 || line.count(u'"') == 2);
        if (line.count(u'"') == 2) {
            EXPECT_TRUE(line.endsWith(u'"') || line.endsWith(" WAVE"));
        }
    }
    EXPECT_EQ(lines[2], "FILE \"mix \u201D1\u201D.wav\" WAVE");
    // Index 19: three header lines, fifteen for the first three tracks, then the fourth's TRACK
    // line.
    EXPECT_EQ(lines[3 + 5 * 3 + 1], "    TITLE \"Ren\u00E9e \U0001F3B5\"") << "valid text is kept";
}
