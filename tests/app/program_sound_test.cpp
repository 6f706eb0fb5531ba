// The program on the test sound server: "sonodrive <folder>/a.wav,2" plays a.wav, then mixes
// into the next file; a second start leaves one process; a termination signal fades out.
#include <gtest/gtest.h>
#include <signal.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tests/fakes/program_home.h"
#include "tests/fakes/wav_fixture.h"
#include "tests/platform/audio/audio_test_support.h"
#include "tests/platform/audio/monitor_recording.h"

namespace {

constexpr int kRate = 8000;  // capture rate

void writeTone(const QString& path, double hz, double seconds) {
    const int rate = 44100;
    ASSERT_TRUE(fakes::writeWav16(path, rate, 2, static_cast<int>(rate * seconds), [=](int i, int) {
        return static_cast<int>(12000 * std::sin(2 * M_PI * hz * i / rate));
    }));
}

// Level of `hz` in dB full scale over samples [from, from + n).
double level(const std::vector<qint16>& s, std::size_t from, std::size_t n, double hz) {
    if (from + n > s.size()) return -200;
    const double k = 2 * std::cos(2 * M_PI * hz / kRate);
    double a = 0, b = 0;
    for (std::size_t i = from; i < from + n; ++i) {
        const double next = s[i] + k * a - b;
        b = a;
        a = next;
    }
    const double p = std::max(a * a + b * b - k * a * b, 1e-9);
    return 20 * std::log10(std::sqrt(p) / n * 2 / 32768);
}

const QString kProgram = QStringLiteral(BLENDWAVE_BINARY_DIR "/sonodrive");

// Why the program cannot be played and heard here; empty when it can.
std::string whyNotPlayable() {
    if (qEnvironmentVariableIsEmpty("BLENDWAVE_TEST_SOUND_SERVER"))
        return "needs scripts/with-sound-server";
    if (!QFile::exists(kProgram)) return "sonodrive is not built";
    return {};
}

QString musicFolderIn(const QTemporaryDir& tmp) {
    const QString music = tmp.path() + "/music";
    QDir().mkpath(music);
    return music;
}

// The monitor, open and past its first block: what it hears from now on.
void listenFromNow(audiotest::MonitorStream& rec) {
    ASSERT_TRUE(rec.waitUntilListening());
    rec.skip(100);
}

// The samples heard, and the index of the first one above the noise (their size when none is).
std::vector<qint16> samplesOf(const QByteArray& heard, std::size_t& start) {
    std::vector<qint16> s(static_cast<std::size_t>(heard.size() / 2));
    if (!s.empty()) std::memcpy(s.data(), heard.constData(), s.size() * 2);
    start = 0;
    while (start < s.size() && std::abs(s[start]) < 1000) ++start;
    return s;
}

// A termination signal; the program ends within 8 s, the monitor listening on meanwhile.
void terminate(QProcess& program, audiotest::MonitorStream& rec) {
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    for (int t = 0; t < 8000 && !program.waitForFinished(20); t += 20) rec.drain(0);
}

// On a Wayland compositor (scripts/with-wayland): the window maps on it and the song plays; a
// termination signal closes the program with its fade-out.
TEST(ProgramSound, OnWayland_StartsAndPlays_TermClosesIt) {
    if (const std::string why = whyNotPlayable(); !why.empty()) GTEST_SKIP() << why;
    if (qgetenv("BLENDWAVE_TEST_WAYLAND") != "1") GTEST_SKIP() << "needs scripts/with-wayland";
    audiotest::SoundServerLock turn;
    QTemporaryDir tmp;
    const QString music = musicFolderIn(tmp);
    writeTone(music + "/a.wav", 440, 5);
    // WAYLAND_DISPLAY is the socket's full path, so the program's own runtime folder serves.
    QProcessEnvironment env = fakes::programEnvironment(tmp.path(), "sdl");
    env.insert("QT_QPA_PLATFORM", "wayland");
    env.remove("DISPLAY");

    audiotest::MonitorStream rec(1, kRate);
    ASSERT_TRUE(rec.started());
    listenFromNow(rec);
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(kProgram, {music + "/a.wav"});
    ASSERT_TRUE(program.waitForStarted());
    rec.drain(2500);
    EXPECT_EQ(program.state(), QProcess::Running);
    terminate(program, rec);
    ASSERT_EQ(program.state(), QProcess::NotRunning);
    EXPECT_EQ(program.exitCode(), 0);
    const QByteArray& heard = rec.finish();
    std::size_t start = 0;
    const std::vector<qint16> s = samplesOf(heard, start);
    ASSERT_LT(start, s.size()) << "nothing heard";
    EXPECT_GT(level(s, start + kRate / 2, kRate / 4, 440), -20);
}

TEST(ProgramSound, CommandLineMixesIntoTheNextSong_SecondStartEnds_CloseFadesOut) {
    if (const std::string why = whyNotPlayable(); !why.empty()) GTEST_SKIP() << why;
    const QString exe = kProgram;
    audiotest::SoundServerLock turn;
    QTemporaryDir tmp;
    const QString music = musicFolderIn(tmp);
    QDir().mkpath(tmp.path() + "/config/blendwave");
    writeTone(music + "/a.wav", 440, 7);
    writeTone(music + "/b.wav", 880, 7);
    ASSERT_TRUE(fakes::writeMainSettings(tmp.path(), "[Setting]\ncolor=2\nfadem=3\nfadelen=2\n"));
    const QProcessEnvironment env = fakes::programEnvironment(tmp.path(), "sdl");

    audiotest::MonitorStream rec(1, kRate);
    ASSERT_TRUE(rec.started());
    ASSERT_TRUE(rec.waitUntilListening());
    rec.skip(100);
    // Seconds heard since the first sound: the program's start-up, slow on a loaded machine,
    // is not counted.
    auto heardSinceFirstSound = [&rec] {
        const QByteArray& b = rec.heard();
        const auto* s = reinterpret_cast<const qint16*>(b.constData());
        const std::size_t n = static_cast<std::size_t>(b.size() / 2);
        std::size_t first = 0;
        while (first < n && std::abs(s[first]) < 1000) ++first;
        return double(n - first) / kRate;
    };
    auto listenUntilHeard = [&](double seconds) {
        QElapsedTimer t;
        t.start();
        while (heardSinceFirstSound() < seconds && t.elapsed() < 30000) rec.drain(20);
    };

    QProcess first;
    ASSERT_TRUE(fakes::startProgram(first, exe, {music + "/a.wav,2"}, env));
    listenUntilHeard(1.2);

    QProcess second;
    second.setProcessEnvironment(env);
    // Without a command line a second start only brings the first one's window up and ends.
    second.start(exe, {});
    ASSERT_TRUE(second.waitForFinished(5000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);

    // The mix point of a.wav is at 4 s: b.wav starts, a.wav fades over 2 s.
    listenUntilHeard(5.5);
    const qsizetype closeAt = rec.heard().size() / 2;
    terminate(first, rec);
    ASSERT_EQ(first.state(), QProcess::NotRunning);
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
    rec.drain(300);
    const QByteArray& heard = rec.finish();

    std::size_t start = 0;
    const std::vector<qint16> s = samplesOf(heard, start);
    ASSERT_LT(start, s.size()) << "nothing heard";
    const std::size_t w = kRate / 4;
    auto at = [&](double sec) { return start + static_cast<std::size_t>(sec * kRate); };
    // a.wav alone first.
    EXPECT_GT(level(s, at(1.0), w, 440), -20);
    EXPECT_LT(level(s, at(1.0), w, 880), -60);
    // Its mix point: b.wav at full start volume while a.wav is still sounding, fading.
    EXPECT_GT(level(s, at(4.5), w, 880), -20);
    EXPECT_GT(level(s, at(4.5), w, 440), -45);
    EXPECT_LT(level(s, at(4.5), w, 440), level(s, at(1.0), w, 440) - 3);
    // The close: b.wav fades over MixLength seconds, then silence.
    const std::size_t c = static_cast<std::size_t>(closeAt);
    const double before = level(s, c - w, w, 880);
    const double during = level(s, c + kRate, w, 880);
    const double after = level(s, c + static_cast<std::size_t>(3.2 * kRate), w, 880);
    EXPECT_GT(before, -20);
    EXPECT_LT(during, before - 3);
    EXPECT_GT(during, before - 40);
    EXPECT_LT(after, -60);
}

}  // namespace
