#pragma once
// The recording section on a fake capture device, virtual time, scripted dialogs and settings
// in memory, with a stand-in for the main window's player.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "platform/virtual_timers.h"
#include "recorder/recording_section.h"
#include "tests/fakes/fake_capture_device.h"
#include "tests/fakes/fake_dialogs.h"
#include "tests/fakes/fake_settings_store.h"
#include "tests/recorder/wav_check.h"

namespace recorder_test {

using platform::Rgb;
using recorder::RecordingAction;
using recorder::RecordingSection;

inline const QString kApp = "Blendwave", kSec = "Setting", kAdjust = "adjust";

// What the section sees of the main window's player; its Stop finishes a recording as the
// real one does.
struct StandInPlayer {
    bool currentDeckIsA = true;
    bool fadingA = false, fadingB = false;
    double mixLength = 3;
    bool loudSeen = true;
    bool playing = false;
    // What the section asked of the player, in order.
    enum class Call { Start, Stop };
    std::vector<Call> calls;
    RecordingSection* section = nullptr;

    recorder::PlayerHooks hooks() {
        recorder::PlayerHooks h;
        h.currentDeckIsA = [this] { return currentDeckIsA; };
        h.startFading = [this](bool a) { (a ? fadingA : fadingB) = true; };
        h.mixLength = [this] { return mixLength; };
        h.clearLoudSeen = [this] { loudSeen = false; };
        h.startPlayback = [this] {
            calls.push_back(Call::Start);
            playing = true;
        };
        h.stopPlayback = [this] {
            calls.push_back(Call::Stop);
            playing = false;
            fadingA = fadingB = false;
            if (section->captureOk() && section->isRecording()) section->finishFromStop();
        };
        return h;
    }
};

class SectionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        settings.save(kApp, kSec, kAdjust, "True");
        settings.saved.clear();
        // The sound card: 100 ms of sound into whatever capture buffer runs.
        soundCard = time.periodic(100, [this] {
            auto* b = device.current();
            if (!b || !b->running) return;
            const QByteArray s = recorder_test::stream(fed, 17640);
            b->capture(s.constData(), s.size());
            fed += s.size();
        });
        player.section = &section;
        section.player = player.hooks();
        section.mainWindow.geometry = [this] { return mainRect; };
        section.mainWindow.visible = [this] { return mainVisible; };
    }

    void loadAndOpen() {
        section.dock();
        section.openWindow();
        ASSERT_TRUE(section.visible);
        section.captureRecorder()->setSyncEachBlock(false);
    }
    QString wavPath() const { return dir.filePath("mix.wav"); }
    // A file already there under the recording's name.
    void putFile(const QByteArray& bytes) {
        QFile f(wavPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    void startRecording() {
        dialogs.files.push_back(wavPath());
        section.perform(RecordingAction::Start);
        fed = 0;  // the recording's buffer starts empty
    }

    QTemporaryDir dir;
    fakes::FakeCaptureDevice device;
    platform::VirtualTime time;
    fakes::FakeDialogs dialogs;
    fakes::FakeSettingsStore settings;
    StandInPlayer player;
    std::unique_ptr<platform::Timer> soundCard;
    std::int64_t fed = 0;
    QRect mainRect{100, 50, 400, 300};
    bool mainVisible = true;
    RecordingSection section{device, time, dialogs, settings};
};

}  // namespace recorder_test
