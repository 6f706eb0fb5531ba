// Starts on the output clock: a graph run at a given output frame sounds from exactly that
// frame, and the frame another graph gives for one of its positions is where that position is
// mixed, so one song can start exactly at a point of another.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>

#include "platform/audio/manual_engine.h"
#include "tests/platform/audio/audio_test_support.h"

using namespace platform::audio;
using namespace audiotest;

namespace {

constexpr int kRate = 48000;

// Left: the frame number modulo 32000 (so the file frame heard can be read back exactly);
// right: silent.
int counterLeft(int frame, int channel) {
    return channel == 0 ? frame % 32000 - 16000 : 0;
}
// Right: a constant; left: silent.
int constantRight(int, int channel) {
    return channel == 1 ? 8000 : 0;
}

class ScheduledStartTest : public ::testing::Test {
  protected:
    QString file(const char* name, double seconds, int (*sample)(int, int)) {
        const QString path = dir.filePath(name);
        writeWav16(path, kRate, 2, static_cast<int>(seconds * kRate), sample);
        return path;
    }
    // First output frame at or after `from` where the right channel sounds.
    static std::size_t firstRight(const std::vector<float>& out, std::size_t from = 0) {
        for (std::size_t i = from; i < out.size() / 2; ++i)
            if (out[2 * i + 1] != 0.0f) return i;
        return out.size() / 2;
    }
    static int counterAt(const std::vector<float>& out, std::size_t i) {
        return static_cast<int>(std::lround(out[2 * i] * 32768)) + 16000;
    }

    QTemporaryDir dir;
    fakes::FakeSettingsStore settings;
    std::unique_ptr<ManualEngine> engine = openManualEngine(settings, kRate);
    const std::size_t delay = engine->latencyFrames();
};

TEST_F(ScheduledStartTest, RunAt_FirstFrameMixedAtThatFrame) {
    struct Case {
        const char* name;
        std::int64_t at;       // output frame asked for
        std::size_t rendered;  // frames rendered before RunAt
        std::int64_t heardAt;  // output frame where the sound begins, before the look-ahead
    };
    const Case cases[] = {
        {"inside the next block", 1234, 0, 1234},
        {"on a block boundary", 2000, 0, 2000},
        {"several blocks ahead", 9000, 1000, 9000},
        {"already passed: at once", 10, 1000, 1000},
    };
    const QString right = file("r.wav", 1.0, constantRight);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = openManualEngine(settings, kRate);
        std::vector<float> out;
        if (c.rendered > 0) out = render(*e, c.rendered);
        auto g = e->create();
        g->open(right);
        g->runAt(c.at);
        EXPECT_EQ(g->position(), 0.0);
        // Rendered in blocks of 1000, as a device would pull.
        for (int i = 0; i < 12; ++i) {
            const auto block = render(*e, 1000);
            out.insert(out.end(), block.begin(), block.end());
        }
        EXPECT_EQ(firstRight(out), static_cast<std::size_t>(c.heardAt) + delay);
        // The position counts from the real start.
        EXPECT_NEAR(g->position(),
                    double(out.size() / 2 - delay - static_cast<std::size_t>(c.heardAt)) / kRate,
                    1e-9);
    }
}

TEST_F(ScheduledStartTest, FrameAtAnotherGraphsPosition_StartsExactlyThere) {
    struct Case {
        const char* name;
        double seekTo;  // -1: no seek
        double at;      // the outgoing graph's position to start at
    };
    const Case cases[] = {
        {"from the start", -1, 1.5},
        {"after a seek", 3.0, 4.25},
        {"just ahead", -1, 0.6},
    };
    const QString counter = file("c.wav", 6.0, counterLeft);
    const QString right = file("r.wav", 1.0, constantRight);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = openManualEngine(settings, kRate);
        auto a = e->create();
        a->open(counter);
        a->run();
        std::vector<float> out = render(*e, kRate / 2);
        if (c.seekTo >= 0) {
            a->seek(c.seekTo);
            const auto block = render(*e, 1000);
            out.insert(out.end(), block.begin(), block.end());
        }
        auto b = e->create();
        b->open(right);
        b->runAt(a->outputFrameAt(c.at));
        for (int i = 0; i < 2 * kRate / 1000; ++i) {
            const auto block = render(*e, 1000);
            out.insert(out.end(), block.begin(), block.end());
        }
        const std::size_t start = firstRight(out);
        ASSERT_LT(start, out.size() / 2);
        EXPECT_EQ(counterAt(out, start), static_cast<int>(std::lround(c.at * kRate)) % 32000);
    }
}

TEST_F(ScheduledStartTest, CancelledBeforeItsFrame_NothingSounds) {
    const QString right = file("r.wav", 1.0, constantRight);
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "Stop" : "Pause");
        auto e = openManualEngine(settings, kRate);
        auto g = e->create();
        g->open(right);
        g->runAt(4800);
        render(*e, 2400);
        stop ? g->stop() : g->pause();
        const auto out = render(*e, kRate);
        EXPECT_EQ(firstRight(out), out.size() / 2);
        EXPECT_EQ(g->position(), 0.0);
    }
}

TEST_F(ScheduledStartTest, FrameAt_OnlyWhilePlaying) {
    auto g = engine->create();
    EXPECT_THROW(g->outputFrameAt(1.0), AudioError);  // empty
    g->open(file("c.wav", 2.0, counterLeft));
    EXPECT_THROW(g->outputFrameAt(1.0), AudioError);  // rendered, not run
    g->run();
    render(*engine, 1000);
    EXPECT_EQ(g->outputFrameAt(1.0), kRate);
    g->pause();
    EXPECT_THROW(g->outputFrameAt(1.0), AudioError);
}

}  // namespace
