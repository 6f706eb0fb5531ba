// The recording section wired to the real player on fake decks: the player's Stop, the end of
// random play and the volume correction reach it as in the program.
#include <gtest/gtest.h>
#include <algorithm>

#include <QTemporaryDir>

#include "library/file_list.h"
#include "platform/virtual_timers.h"
#include "player/player.h"
#include "recorder/recording_section.h"
#include "tests/fakes/fake_audio_graph.h"
#include "tests/fakes/fake_capture_device.h"
#include "tests/fakes/fake_dialogs.h"
#include "tests/fakes/fake_random.h"
#include "tests/fakes/fake_settings_store.h"
#include "tests/recorder/wav_check.h"

namespace {

using recorder::RecordingAction;

class WithPlayerTest : public ::testing::Test {
  protected:
    WithPlayerTest() {
        settings.save("Blendwave", "Setting", "adjust", "True");
        list.folder = QStringLiteral("/music/");
        list.setEntries({"a.mp3", "b.mp3"});
        graphs.defaultDuration = 10;
        p = std::make_unique<player::Player>(list, graphs, random, dialogs, time);
        p->setMix(3, 2);
        p->resetDeckA();
        p->resetDeckB();
        section.player = recorder::hooksFor(*p);
        p->setRecordingSection(&section);
        // The sound card first, then the main timer, as their ticks fall due.
        soundCard = time.periodic(100, [this] { sound(); });
        mainTimer = time.periodic(100, [this] { p->tick(); });
        time.advance(100);  // the first tick loads the section
        section.captureRecorder()->setSyncEachBlock(false);
        section.openWindow();
    }
    ~WithPlayerTest() override {
        p->setRecordingSection(nullptr);
        mainTimer.reset();
    }
    void sound() {
        auto* b = device.current();
        if (!b || !b->running) return;
        if (recording && !section.isRecording() && fedAtStop < 0) fedAtStop = fed;
        std::vector<std::int16_t> s(8820, level);
        b->capture(s.data(), 17640);
        fed += 17640;
        if (!section.recordingActive && section.isRecording())
            fadingSeen |= p->state().CurrentDeckIsA ? p->state().A.Fading : p->state().B.Fading;
    }
    void record() {
        dialogs.files.push_back(dir.filePath("mix.wav"));
        section.perform(RecordingAction::Start);
        fed = 0;
        recording = true;
    }

    QTemporaryDir dir;
    platform::VirtualTime time;
    fakes::FakeAudioGraphFactory graphs{time};
    fakes::FakeRandom random{{0.1, 0.6}};
    fakes::FakeDialogs dialogs;
    fakes::FakeSettingsStore settings;
    fakes::FakeCaptureDevice device;
    library::FileList list;
    std::unique_ptr<player::Player> p;
    recorder::RecordingSection section{device, time, dialogs, settings};
    std::unique_ptr<platform::Timer> soundCard, mainTimer;
    std::int16_t level = 1000;
    std::int64_t fed = 0;
    bool fadingSeen = false;
    bool recording = false;
    std::int64_t fedAtStop = -1;
};

TEST_F(WithPlayerTest, Start_StopsThenPlaysTheFirstEntryAndRecords) {
    p->selectMode(player::PlayMode::AutoNext);
    record();
    EXPECT_TRUE(section.recordingActive);
    EXPECT_TRUE(section.isRecording());
    EXPECT_EQ(list.listIndex(), 0);
    EXPECT_TRUE(p->current().graph != nullptr);
    EXPECT_EQ(p->state().title, "a");
}

TEST_F(WithPlayerTest, PlayerStop_FinishesTheRecording) {
    p->selectMode(player::PlayMode::AutoNext);
    record();
    time.advance(3000);
    p->stop();
    EXPECT_FALSE(section.isRecording());
    EXPECT_FALSE(section.recordingActive);
    EXPECT_FALSE(section.pollEnabled());
    const auto wav = recorder_test::readWav(dir.filePath("mix.wav"));
    ASSERT_TRUE(wav.valid);
    EXPECT_EQ(wav.data.size(), fed);
}

TEST_F(WithPlayerTest, EndOfRandomPlay_FadesOutAndStopsTheRecording) {
    p->selectMode(player::PlayMode::Random);
    p->setLoop(false);
    record();
    // a (10 s) mixes into b at 7 s; b's own mix point at 14 s ends random play.
    time.advance(20000);
    EXPECT_TRUE(p->state().AllPlayed);
    EXPECT_TRUE(fadingSeen) << "the current song faded while the stop was pending";
    // The main timer ticked during the fade, so the last song really ramped down (it is not
    // cut at full volume by the Stop).
    const auto last = graphs.lastFor(QStringLiteral("/music/b.mp3"));
    ASSERT_TRUE(last);
    ASSERT_FALSE(last->volumes.empty());
    EXPECT_LT(*std::min_element(last->volumes.begin(), last->volumes.end()), -4500);
    EXPECT_FALSE(section.isRecording());
    EXPECT_FALSE(section.pollEnabled());
    const auto wav = recorder_test::readWav(dir.filePath("mix.wav"));
    ASSERT_TRUE(wav.valid);
    EXPECT_EQ(wav.data.size(), fedAtStop);
    // Stopped 2.5 s (MixLength + 0.5) after b's mix point at 14 s.
    EXPECT_EQ(fedAtStop, 165 * 17640);
}

TEST_F(WithPlayerTest, VolumeCorrection_LoudCaptureLowersTheDeck) {
    p->selectMode(player::PlayMode::AutoNext);
    p->play();
    ASSERT_EQ(p->current().graph->volume(), -500);
    level = -32768;
    time.advance(1000);
    EXPECT_LT(p->current().graph->volume(), -500 - 5 * 200);
    EXPECT_EQ(section.volumeAdjustCaption, "Volume adjust <");
    EXPECT_TRUE(p->state().LoudSeen);
    section.toggleVolumeAdjust();  // off
    EXPECT_EQ(section.volumeAdjustCaption, "Volume adjust <");
    time.advance(100);
    EXPECT_EQ(section.volumeAdjustCaption, "Volume adjust");
    section.toggleVolumeAdjust();  // on again: LoudSeen cleared
    EXPECT_FALSE(p->state().LoudSeen);
}

// A song started before the first tick (start-up's own first song) asks for the adjust switch;
// the stored switch answers it without loading the section (whose capture may be slow to open),
// and that song starts at the same volume as the ones after the section has loaded.
TEST(WithPlayerBeforeFirstTick, FirstSongStartsAtTheVolumeTheStoredSwitchGives) {
    struct Case {
        const char* stored;  // "adjust", or null when absent
        std::int32_t startVolume;
    };
    for (const Case c : {Case{"True", -500}, Case{"False", 0}, Case{nullptr, 0}}) {
        SCOPED_TRACE(c.stored ? c.stored : "absent");
        platform::VirtualTime time;
        fakes::FakeAudioGraphFactory graphs{time};
        fakes::FakeRandom random;
        fakes::FakeDialogs dialogs;
        fakes::FakeSettingsStore settings;
        if (c.stored) settings.save("Blendwave", "Setting", "adjust", c.stored);
        fakes::FakeCaptureDevice device;
        library::FileList list;
        list.folder = QStringLiteral("/music/");
        list.setEntries({"a.mp3", "b.mp3"});
        player::Player p(list, graphs, random, dialogs, time);
        recorder::RecordingSection section{device, time, dialogs, settings};
        section.player = recorder::hooksFor(p);
        p.setRecordingSection(&section);
        p.resetDeckA();
        p.resetDeckB();
        p.selectMode(player::PlayMode::AutoNext);
        p.play();  // no tick yet
        EXPECT_FALSE(section.loaded());
        EXPECT_EQ(device.buffersCreated, 0);
        ASSERT_TRUE(p.current().graph);
        EXPECT_EQ(p.current().graph->volume(), c.startVolume);
        section.dock();  // the first tick's
        ASSERT_TRUE(section.loaded());
        p.playNext();
        EXPECT_EQ(p.current().graph->volume(), c.startVolume) << "the next song alike";
        p.setRecordingSection(nullptr);
    }
}

}  // namespace
