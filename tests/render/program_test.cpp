// sonodrive-render as a user runs it: each option's effect on the file, each refusal with its
// message and exit status, and no file left behind by a failure or an interruption.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <cmath>
#include <functional>

#include "tests/fakes/wav_fixture.h"

namespace {

// Samples per second of the test songs. tone() writes at this rate, and wavSeconds() and the cue
// arithmetic read back with it, so the expected lengths hold only while all of them share it.
constexpr int kRate = 44100;

// What one run left: exit status and both output streams as text. A status of -1 means the process
// did not exit by itself, which no expected status matches.
struct Outcome {
    int status = -1;
    QString out, err;
};

class RenderProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(QFile::exists(exe)) << "sonodrive-render is not built";
        // The songs go into a subfolder, so leftovers(), which lists only the top folder, does not
        // count them.
        QDir().mkpath(songs());
        QDir().mkpath(dir.filePath("config/blendwave"));
        // This folder serves two refusals: as a source it holds no audio, and as an output it is
        // not a .wav or .flac name.
        QDir().mkpath(dir.filePath("empty"));
        // The expected lengths and mix points in the tests are worked out from these three songs
        // of 8 s each.
        for (int i = 0; i < 3; ++i) tone(songs() + QStringLiteral("/t%1.wav").arg(i), 8);
    }

    QString songs() const { return dir.filePath("songs"); }
    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }

    // Writes a stereo 440 Hz tone. Eight seconds are 8 * 44100 = 352800 frames, and the peak of
    // 8000 is about a quarter of the 16-bit range. The function returns void because ASSERT_TRUE
    // leaves with a plain return.
    static void tone(const QString& file, double seconds) {
        ASSERT_TRUE(
            fakes::writeWav16(file, kRate, 2, static_cast<int>(seconds * kRate), [](int i, int) {
                return static_cast<int>(8000 * std::cos(2 * M_PI * 440 * i / kRate));
            }));
    }

    // `silence` seconds of digital silence, then the tone.
    static void toneAfterSilence(const QString& file, double silence, double seconds) {
        const int quiet = static_cast<int>(silence * kRate);
        ASSERT_TRUE(fakes::writeWav16(
            file, kRate, 2, static_cast<int>((silence + seconds) * kRate), [=](int i, int) {
                return i < quiet ? 0
                                 : static_cast<int>(8000 * std::cos(2 * M_PI * 440 * i / kRate));
            }));
    }

    void storePattern(const char* pattern) {
        QFile f(dir.filePath("config/blendwave/Blendwave.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("[Setting]\npattern=") + pattern + "\n");
    }

    // Both values are pasted into the file as text, and opening it WriteOnly replaces what was
    // stored before. The folder must exist already; SetUp makes it.
    void storeMix(const char* start, const char* length) {
        QFile f(dir.filePath("config/blendwave/Microsoft Visual Basic AddIns.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("[Setting]\nfadem=") + start + "\nfadelen=" + length + "\n");
    }

    QProcessEnvironment env() const {
        auto e = QProcessEnvironment::systemEnvironment();
        e.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        e.insert("XDG_CACHE_HOME", dir.filePath("cache"));
        return e;
    }

    // Runs the program to its end, for up to a minute. inChild, when given, runs in the child
    // process just before the program starts, so what it changes does not touch the test process.
    Outcome run(const QStringList& args, std::function<void()> inChild = {}) {
        QProcess p;
        p.setProcessEnvironment(env());
        if (inChild) p.setChildProcessModifier(inChild);
        p.start(exe, args);
        EXPECT_TRUE(p.waitForFinished(60000));
        // exitCode() means something only after a normal exit, so a run ended by a signal is
        // reported as -1.
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromLocal8Bit(p.readAllStandardOutput()),
                QString::fromLocal8Bit(p.readAllStandardError())};
    }

    // Seconds of a 16-bit stereo WAV from its size.
    static double wavSeconds(const QString& file) {
        // A 44-byte header, then 4 bytes a frame, or 176400 bytes a second: a file of 3528044
        // bytes gives 20 s. A missing file has size 0 and gives a value just below zero, which
        // fails the length checks.
        return (static_cast<double>(QFileInfo(file).size()) - 44) / (4.0 * kRate);
    }

    // Names in the output folder other than the sources: what a failed render left.
    QStringList leftovers() const {
        // Hidden is needed because the temporary output starts with a dot. entryList sorts by
        // name, so the expected lists are written in that order.
        QStringList names = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        return names;
    }

    const QString exe = QStringLiteral(BLENDWAVE_BINARY_DIR "/sonodrive-render");
    // Removed with everything in it when the fixture is destroyed.
    QTemporaryDir dir;
};

TEST_F(RenderProgram, RefusalsNameTheProblemAndExit) {
    QFile m3u(path("none.m3u"));
    ASSERT_TRUE(m3u.open(QIODevice::WriteOnly));
    // A comment and a blank line are not entries, so this playlist can be read and still has
    // nothing to play.
    m3u.write("# only a comment\r\n\r\n");
    m3u.close();
    QFile junk(path("junk.mp3"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // The name passes as audio but the content does not, so this file reaches the skipping of
    // unplayable songs.
    junk.write("no sound in here");
    junk.close();

    // One command line and what it must give. In the table a wrong command line ends with status 2
    // and the usage, while a source or folder that cannot be used ends with 1 and no usage.
    struct Case {
        QStringList args;
        int status;
        QString message;  // the first line of standard error
        bool usage;       // the usage follows
    };
    // All the cases but those about the output name itself share this path, and none may create
    // it, so one existence check serves the whole loop.
    const QString out = path("out.wav");
    const Case cases[] = {
        {{"--bogus", songs(), out}, 2, "sonodrive-render: unknown option --bogus", true},
        {{songs()}, 2, "sonodrive-render: a SOURCE and an OUTPUT are needed", true},
        {{songs(), path("out.ogg")},
         2,
         "sonodrive-render: " + path("out.ogg") + ": the output is a .wav or a .flac file",
         true},
        {{"--mode", "shuffle", songs(), out},
         2,
         "sonodrive-render: --mode is auto or random, not \"shuffle\"",
         true},
        {{path("missing"), out},
         1,
         "sonodrive-render: " + path("missing") + ": no such file or folder",
         false},
        {{path("empty"), out},
         1,
         "sonodrive-render: " + path("empty") + ": no audio files in the folder",
         false},
        {{path("none.m3u"), out},
         1,
         "sonodrive-render: " + path("none.m3u") + ": the playlist has no entries",
         false},
        {{songs(), path("no/such/folder/out.wav")},
         1,
         "sonodrive-render: " + path("no/such/folder/out.wav") + ": no such folder",
         false},
        {{songs(), path("empty")}, 2, "", true},  // a folder is not a .wav
        {{"--quiet", path("junk.mp3"), out},
         1,
         "sonodrive-render: skipped " + path("junk.mp3"),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const Outcome r = run(c.args);
        EXPECT_EQ(r.status, c.status);
        // Only the start of the first line is compared, so the message may go on, for instance
        // with the reason a song was skipped.
        const QString first = r.err.section(u'\n', 0, 0);
        if (!c.message.isEmpty()) {
            EXPECT_TRUE(first.startsWith(c.message)) << first.toStdString();
        }
        // The heading SYNOPSIS stands for the whole usage text: it must be there after a wrong
        // command line and absent after the other refusals.
        EXPECT_EQ(r.err.contains("SYNOPSIS"), c.usage);
        EXPECT_FALSE(QFile::exists(out)) << "no output after a refusal";
    }
    // The unplayable-only list: skipped, then nothing to write.
    const Outcome junkOnly = run({"--quiet", path("junk.mp3"), out});
    EXPECT_TRUE(junkOnly.err.contains(": nothing could be played")) << junkOnly.err.toStdString();
    // Just the two files this test wrote itself; the refused runs added nothing, hidden files
    // included.
    EXPECT_EQ(leftovers(), (QStringList{"junk.mp3", "none.m3u"}));
}

// An OUTPUT, or its cue sheet's name, that is a symbolic link, a FIFO or a folder: refused before
// the render, and nothing is written through it or in its place.
TEST_F(RenderProgram, OutputThatIsALinkAFifoOrAFolder_Refused) {
    const QString victim = path("victim.wav");
    {
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep");
    }
    struct Case {
        const char* name;
        std::function<void(const QString&)> make;
        const char* problem;
        bool cue;  // made at OUTPUT.cue, else at OUTPUT
    };
    const Case cases[] = {
        {"link", [&](const QString& at) { QFile::link(victim, at); }, "is a symbolic link", false},
        {"fifo", [](const QString& at) { ::mkfifo(QFile::encodeName(at).constData(), 0600); },
         "is not a regular file", false},
        {"folder", [](const QString& at) { QDir().mkpath(at); }, "is a folder", false},
        {"cue link", [&](const QString& at) { QFile::link(victim, at); }, "is a symbolic link",
         true},
        {"cue fifo", [](const QString& at) { ::mkfifo(QFile::encodeName(at).constData(), 0600); },
         "is not a regular file", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString out = path("out.wav");
        const QString at = c.cue ? out + ".cue" : out;
        c.make(at);
        const Outcome r = run({"--quiet", "--cue", songs(), out});
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.err.startsWith("sonodrive-render: " + at + ": " + c.problem))
            << r.err.toStdString();
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), "keep");
        const QFileInfo left(at);
        EXPECT_EQ(left.isSymLink(), QString(c.name).endsWith("link")) << "left as it was";
        EXPECT_EQ(leftovers().filter(".part").size(), 0);
        if (left.isDir())
            QDir(at).removeRecursively();
        else
            QFile::remove(at);
        QFile::remove(out);
    }
}

// The encoder writes in a folder of its own beside OUTPUT: a link that someone put where the
// temporary file used to be named (beside OUTPUT, with the process id) is never followed, for a
// WAV or a FLAC output, and nothing is left beside OUTPUT.
TEST_F(RenderProgram, LinkAtTheTemporaryName_NotWrittenThrough) {
    for (const char* name : {"out.wav", "out.flac"}) {
        SCOPED_TRACE(name);
        const QByteArray victim = QFile::encodeName(path("victim.wav"));
        {
            QFile f(victim);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("keep");
        }
        const QByteArray planted = QFile::encodeName(dir.path()) + "/." + name + ".";
        const Outcome r = run({"--quiet", songs(), path(name)}, [victim, planted] {
            const QByteArray at = planted + QByteArray::number(::getpid()) + ".part";
            if (::symlink(victim.constData(), at.constData()) != 0) ::_exit(99);
        });
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), "keep");
        EXPECT_GT(QFileInfo(path(name)).size(), 1000);
        const QStringList beside =
            QDir(dir.path())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
        EXPECT_EQ(beside.filter(QStringLiteral(".%1.").arg(name)).size(), 1) << "the link only";
        for (const QString& n : beside.filter(QStringLiteral(".%1.").arg(name)))
            QFile::remove(dir.filePath(n));
    }
}

// Help that was asked for is a success: status 0, text on standard output and nothing on standard
// error, unlike the usage that follows a refusal.
TEST_F(RenderProgram, HelpPrintsTheUsageOnStandardOutput) {
    const Outcome r = run({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.startsWith("NAME\n    sonodrive-render")) << r.out.toStdString();
    EXPECT_TRUE(r.err.isEmpty());
}

TEST_F(RenderProgram, MixLengthFromOptionsOrTheStoredSettings) {
    // Three 8 s songs: each next one starts MixStart before the end of the one before.
    storeMix("2", "1");
    // The total is 8 + 2 * (8 - MixStart): 20 s for 2, 18 s for 3 and 16 s for 4. The last case
    // gives only the start, in the form with "=", and takes its mix length from the stored
    // settings.
    struct Case {
        QStringList options;
        double seconds;
    } const cases[] = {
        {{}, 8 + 6 + 6},                                         // stored fadem 2
        {{"--mix-start", "3", "--mix-length", "2"}, 8 + 5 + 5},  // given
        {{"--mix-start=4"}, 8 + 4 + 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.join(' ').toStdString());
        const QString out = path("mix.wav");
        // The options are copied first, because << appends to the list it is used on.
        const Outcome r = run(QStringList(c.options) << "--quiet" << songs() << out);
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << "--quiet: " << r.err.toStdString();
        // And the master stage's 5 ms look-ahead before the first sound.
        EXPECT_NEAR(wavSeconds(out), c.seconds + 0.005, 0.001);
        // The next case writes to the same name, so the file goes to make sure the next size read
        // is from its own run.
        QFile::remove(out);
    }
}

TEST_F(RenderProgram, FolderListedWithTheStoredPattern) {
    storePattern("t0.*;T2.WAV");
    const QString out = path("mix.wav");
    const Outcome r = run({"--quiet", "--cue", "--mix-start", "3", songs(), out});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    QFile cue(out + ".cue");
    ASSERT_TRUE(cue.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(cue.readAll());
    EXPECT_TRUE(text.contains("TITLE \"t0\"") && text.contains("TITLE \"t2\""));
    EXPECT_FALSE(text.contains("TITLE \"t1\"")) << text.toStdString();
}

// A cue sheet read back as a player or a burner reads it: every INDEX 01 "mm:ss:ff" in digits
// with ff below 75, beside the REM SAMPLE it was made from.
struct CueIndex {
    QString title;
    std::int64_t sample = -1;
    std::int64_t cdFrame = -1;
};

std::vector<CueIndex> readCueSheet(const QString& text) {
    std::vector<CueIndex> tracks;
    const QRegularExpression index("^    INDEX 01 (\\d\\d+):(\\d\\d):(\\d\\d)$");
    for (const QString& line : text.split(u'\n')) {
        if (line.startsWith("  TRACK ")) tracks.emplace_back();
        if (tracks.empty()) continue;
        if (line.startsWith("    TITLE \"")) tracks.back().title = line.mid(11).chopped(1);
        if (line.startsWith("    REM SAMPLE ")) {
            bool ok = false;
            tracks.back().sample = line.mid(15).toLongLong(&ok);
            if (!ok) tracks.back().sample = -1;
        }
        if (const auto m = index.match(line); m.hasMatch() && m.captured(3).toInt() < 75)
            tracks.back().cdFrame = (m.captured(1).toLongLong() * 60 + m.captured(2).toInt()) * 75 +
                                    m.captured(3).toInt();
    }
    return tracks;
}

// A first song opening with silence: with the mix on the music it starts where its sound starts,
// found once its analysis is there; either way its track is the file's start.
class RenderFirstSongSilent : public RenderProgram, public ::testing::WithParamInterface<bool> {};

TEST_P(RenderFirstSongSilent, CueSheetStartsAtZeroAndReadsBack) {
    const bool smart = GetParam();
    toneAfterSilence(songs() + "/t0.wav", 1.6, 8);
    const QString out = path("mix.wav");
    QStringList args = {"--quiet", "--cue", "--mix-start", "3", "--mix-length", "2"};
    if (smart) args << "--smart";
    const Outcome r = run(args << songs() << out);
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    QFile cue(out + ".cue");
    ASSERT_TRUE(cue.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(cue.readAll());
    SCOPED_TRACE(text.toStdString());

    const auto tracks = readCueSheet(text);
    ASSERT_EQ(tracks.size(), 3u);
    const auto fileFrames = static_cast<std::int64_t>(std::llround(wavSeconds(out) * kRate));
    EXPECT_EQ(tracks[0].cdFrame, 0) << "the first track starts at 00:00:00";
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "track " << i + 1);
        EXPECT_EQ(tracks[i].title, QStringLiteral("t%1").arg(i));
        EXPECT_GE(tracks[i].sample, 0);
        EXPECT_LT(tracks[i].sample, fileFrames);
        EXPECT_EQ(tracks[i].cdFrame, tracks[i].sample * 75 / kRate);
        if (i > 0) {
            EXPECT_GT(tracks[i].sample, tracks[i - 1].sample);
        }
    }
    // Without the mix on the music the first song plays its silence: the second comes 3 s
    // before the first one's end, at 6.6 s; with it, the silence is skipped, about 1.5 s sooner.
    const double second = static_cast<double>(tracks[1].sample) / kRate;
    if (smart) {
        EXPECT_NEAR(second, 5.1, 0.2);
    } else {
        EXPECT_NEAR(second, 6.6, 0.01);
    }

    // cuetools' reader: the breakpoints between tracks, "m:ss.ff", and not a word of complaint.
    if (QStandardPaths::findExecutable("cuebreakpoints").isEmpty())
        GTEST_SKIP() << "cuebreakpoints is not installed (scripts/install-deps)";
    QProcess reader;
    reader.start("cuebreakpoints", {out + ".cue"});
    ASSERT_TRUE(reader.waitForFinished(10000));
    EXPECT_EQ(reader.exitCode(), 0);
    EXPECT_EQ(QString::fromLocal8Bit(reader.readAllStandardError()).toStdString(), "");
    QStringList expected;
    for (std::size_t i = 1; i < tracks.size(); ++i) {
        const std::int64_t f = tracks[i].cdFrame;
        expected << QStringLiteral("%1:%2.%3")
                        .arg(f / (75 * 60))
                        .arg(f / 75 % 60, 2, 10, QLatin1Char('0'))
                        .arg(f % 75, 2, 10, QLatin1Char('0'));
    }
    EXPECT_EQ(QString::fromLatin1(reader.readAllStandardOutput()).trimmed().split(u'\n'), expected);
}

INSTANTIATE_TEST_SUITE_P(MixOnTheMusic, RenderFirstSongSilent, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Smart" : "FileEnds"; });

TEST_F(RenderProgram, SilentLastSong_NoTrackAtTheFilesEnd) {
    // Started as the one before it ends, it adds nothing to the file: its silence is left out.
    ASSERT_TRUE(
        fakes::writeWav16(songs() + "/t3.wav", kRate, 2, 4 * kRate, [](int, int) { return 0; }));
    const QString out = path("mix.wav");
    const Outcome r = run({"--cue", "--mix-start", "0", "--mix-length", "0", songs(), out});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(out + ": 4 songs, 0:24")) << r.err.toStdString();
    QFile cue(out + ".cue");
    ASSERT_TRUE(cue.open(QIODevice::ReadOnly));
    const auto tracks = readCueSheet(QString::fromUtf8(cue.readAll()));
    ASSERT_EQ(tracks.size(), 3u);
    EXPECT_EQ(tracks.back().title, "t2");
    EXPECT_LT(tracks.back().sample, std::llround(wavSeconds(out) * kRate));
}

TEST_F(RenderProgram, RenderedTwiceIntoTheFolderItPlays_SameSongsEachTime) {
    // A pattern that would list the cue sheet too.
    storePattern("*.wav;*.cue");
    ASSERT_TRUE(QFile::link(songs(), path("link")));
    auto render = [&](const QString& out) {
        const Outcome r = run({"--cue", "--mix-start", "3", songs(), out});
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains("skipped")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(out + ": 3 songs, 0:18")) << r.err.toStdString();
        QFile cue(out + ".cue");
        EXPECT_TRUE(cue.open(QIODevice::ReadOnly));
        return cue.readAll();
    };
    const QByteArray first = render(songs() + "/mix.wav");
    EXPECT_EQ(render(songs() + "/mix.wav"), first);
    // The same folder by another way: the output is known by the file it leads to.
    EXPECT_EQ(render(path("link/mix.wav")), first);
    EXPECT_EQ(QDir(songs()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"mix.wav", "mix.wav.cue", "t0.wav", "t1.wav", "t2.wav"}));
}

// With a mix start of 3 s the songs begin at 0, 5 and 10 s, and the whole lasts 8 + 5 + 5 = 18 s.
// The cue sheet and the progress lines must both agree with that.
TEST_F(RenderProgram, CueSheetBesideTheOutput_ProgressOneLinePerSong) {
    const QString out = path("mix.flac");
    const Outcome r = run({"--cue", "--mix-start", "3", "--mix-length", "2", songs(), out});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    QFile cue(out + ".cue");
    ASSERT_TRUE(cue.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(cue.readAll());
    EXPECT_TRUE(text.contains("FILE \"mix.flac\" WAVE"));
    EXPECT_TRUE(text.contains("TRACK 03 AUDIO\n    TITLE \"t2\"")) << text.toStdString();
    // The third song at its mix point, 10 s in, after the 5 ms look-ahead.
    const auto m =
        QRegularExpression("REM SAMPLE (\\d+)\n    INDEX 01 00:10:(\\d\\d)\n$").match(text);
    // An assertion, since the captured numbers below exist only after a match.
    ASSERT_TRUE(m.hasMatch()) << text.toStdString();
    // 10 s are 441000 samples. The upper bound leaves 441 samples, or 10 ms, which covers the
    // look-ahead of about 220.
    EXPECT_GE(m.captured(1).toLongLong(), 441000);
    EXPECT_LE(m.captured(1).toLongLong(), 441000 + 441);
    // Cue times count 75 frames a second, so 10 s are frame 750 and the rest is the frame within
    // the second. Sample 441220 gives 441220 * 75 / 44100 = 750, hence frame 00.
    EXPECT_EQ(m.captured(2).toInt(), m.captured(1).toLongLong() * 75 / kRate - 750);
    // Not a terminal: a line per song, then the closing line.
    const QStringList lines = r.err.trimmed().split(u'\n');
    // Three songs and the closing line; the indexing below relies on this count.
    ASSERT_EQ(lines.size(), 4) << r.err.toStdString();
    EXPECT_TRUE(lines[1].contains("song 2 at 0:05: t1")) << lines[1].toStdString();
    EXPECT_TRUE(lines[3].startsWith(out + ": 3 songs, 0:18")) << lines[3].toStdString();
}

TEST_F(RenderProgram, RandomOrderRepeatsWithItsSeed) {
    // Renders with the given seed and returns the cue sheet, which records the order of the songs.
    auto render = [&](const char* seed, const char* name) {
        const QString out = path(name);
        // EXPECT rather than ASSERT, because this lambda returns a value.
        EXPECT_EQ(run({"--quiet", "--cue", "--mode", "random", "--seed", seed, "--mix-start", "3",
                       songs(), out})
                      .status,
                  0);
        QFile f(out + ".cue");
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        // The sheet names its own output file. Taking that name out leaves two sheets that differ
        // only if the order or the times do.
        return f.readAll().replace(name, "");
    };
    EXPECT_EQ(render("5", "a.wav"), render("5", "b.wav"));
}

// A loop has no natural end in a file, so the test pins where it stops: after each song has played
// once.
TEST_F(RenderProgram, LoopEndsWithTheLastSongFadingOut) {
    const QString out = path("loop.wav");
    ASSERT_EQ(
        run({"--quiet", "--loop", "--mix-start", "3", "--mix-length", "2", songs(), out}).status,
        0);
    // Songs at 0, 5 and 10 s; the third fades from its mix point at 15 s over about 2 s.
    EXPECT_GT(wavSeconds(out), 15.0);
    // The third song's mix point is 10 + 8 - 3 = 15 s, and a 2 s fade ends near 17 s. Playing it
    // to its full end would take 18 s.
    EXPECT_LT(wavSeconds(out), 18.0);
}

TEST_F(RenderProgram, FullDiskLeavesNoFile) {
    const QString out = path("mix.wav");
    // A file-size limit of 100 KiB stands in for a full disk: the write fails the same way.
    const Outcome r = run({"--mix-start", "3", songs(), out}, [] {
        // 102400 bytes hold about 0.6 s of sound, so the write fails early. Passing the limit also
        // raises SIGXFSZ, which ends a process by default; the expected status 1 needs a program
        // that outlives the signal and sees the write fail.
        rlimit limit{100 * 1024, 100 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
    });
    EXPECT_EQ(r.status, 1);
    // "File too large" is the system's text for EFBIG, so the message must carry the real cause
    // along with the path.
    EXPECT_TRUE(r.err.contains("sonodrive-render: " + out + ": File too large"))
        << r.err.toStdString();
    EXPECT_EQ(leftovers(), QStringList{}) << "neither the output nor its temporary file";
}

TEST_F(RenderProgram, InterruptStopsAtOnceAndLeavesNoFile) {
    // An hour of one song over and over: the render is still running when it is interrupted.
    QFile m3u(path("hour.m3u"));
    ASSERT_TRUE(m3u.open(QIODevice::WriteOnly));
    tone(path("long.wav"), 600);
    for (int i = 0; i < 6; ++i) m3u.write(path("long.wav").toUtf8() + "\r\n");
    m3u.close();
    const QString out = path("hour.wav");
    QProcess p;
    p.setProcessEnvironment(env());
    p.start(exe, {"--quiet", path("hour.m3u"), out});
    ASSERT_TRUE(p.waitForStarted());
    // Wait for the temporary file to grow, so the interruption comes in the middle.
    for (int t = 0; t < 200; ++t) {
        const QStringList temp =
            QDir(dir.path()).entryList({".hour.wav.*"}, QDir::Dirs | QDir::Hidden);
        if (!temp.isEmpty() && QFileInfo(dir.filePath(temp[0] + "/hour.wav.part")).size() > 1000000)
            break;
        QThread::msleep(10);
    }
    ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(5000));
    EXPECT_EQ(p.exitCode(), 130);
    EXPECT_TRUE(p.readAllStandardError().contains("interrupted"));
    EXPECT_EQ(leftovers(), (QStringList{"hour.m3u", "long.wav"}));
}

}  // namespace
