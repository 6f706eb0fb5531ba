#pragma once
// The recording section's logic: it owns the one capture recorder and the state of the
// recording window's controls (texts, colours, meter, visibility, position). The window
// (recording_window.h) draws that state and forwards clicks; the player reaches this class
// through player::RecordingSection. QtCore only.
// recording_section.cpp holds the handlers and the timers; calibration.cpp the calibration's
// handlers; the texts (recording_texts.h) and the limit boxes (limit_boxes.h) are their own.
#include <QRect>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/rgb.h"
#include "player/recording_section.h"
#include "recorder/calibration.h"
#include "recorder/capture_recorder.h"
#include "recorder/limit_boxes.h"
#include "recorder/recording_texts.h"

namespace platform {
class Dialogs;
class SettingsStore;
class Timer;
class Timers;
}  // namespace platform
namespace platform::audio {
class CaptureDevice;
class ToneBuffer;
}  // namespace platform::audio
namespace player {
class Player;
}

namespace recorder {

// What this section needs of the main window's player. The shell fills it, usually with
// hooksFor(player).
struct PlayerHooks {
    std::function<bool()> currentDeckIsA;         // CurrentDeckIsA
    std::function<void(bool deckA)> startFading;  // FadingA or FadingB := True
    std::function<double()> mixLength;            // MixLength, seconds
    std::function<void()> clearLoudSeen;          // LoudSeen := False
    std::function<void()> startPlayback;          // the current entry, or the first
    std::function<void()> stopPlayback;           // both decks stop, nothing follows
};
PlayerHooks hooksFor(player::Player& p);

// What this section needs of the main window itself.
struct MainWindowHooks {
    std::function<QRect()> geometry;  // frame rectangle, pixels
    std::function<bool()> visible;
};

inline constexpr platform::Rgb kLampRed{255, 0, 0};
inline constexpr platform::Rgb kLampOrange{255, 128, 0};
inline constexpr platform::Rgb kLampGreen{0, 192, 0};
inline constexpr platform::Rgb kLampIdle{192, 192, 192};
inline constexpr platform::Rgb kLimitBoxIdle{64, 64, 64};
inline constexpr platform::Rgb kLimitBoxRecording{153, 0, 0};

// Lamp colour of a peak level.
platform::Rgb lampColour(std::int32_t peak);
// "Filesize: " with "#####0.0" and " MB".
QString fileSizeText(std::int32_t bytes);

// The links of the recording window that act on the recording.
enum class RecordingAction {
    ChooseFile,
    RecordingHelp,
    Start,
    FadeOutAndStop,
    VolumeHelp,
};

class RecordingSection : public player::RecordingSection {
  public:
    RecordingSection(platform::audio::CaptureDevice& device, platform::Timers& timers,
                     platform::Dialogs& dialogs, platform::SettingsStore& settings);
    // Unloading: stops the tone, finishes a running recording, releases the capture buffer.
    ~RecordingSection() override;

    PlayerHooks player;
    MainWindowHooks mainWindow;
    // Called after every handler and tick that may have changed what the window shows.
    std::function<void()> changed;

    // Creation and loading: the recorder, its capture, the "adjust" setting, the timers.
    // Runs once; dock() and openWindow() run it when it has not run yet.
    void load();
    bool loaded() const { return recorder_ != nullptr; }
    void loadOnFirstUse() const {
        if (!loaded()) const_cast<RecordingSection*>(this)->load();
    }

    // ---- player::RecordingSection ----
    // Docks the recording window beside the main window, loading it hidden the first time.
    void dock();
    // Reading it loads the section first, as the window's own variables would.
    bool captureOk() const override {
        loadOnFirstUse();
        return captureOk_;
    }
    // The first song of start-up asks for it before the first tick has loaded the section, and
    // must start at the same BaseVolume as every later one: before the load it is what the load
    // will make of it, the stored setting. The load itself (the capture device opening, which
    // may wait for the sound library's start) is left to that tick, not put in front of the
    // first song's sound.
    bool adjustEnabled() const override { return loaded() ? adjustEnabled_ : storedAdjustOn(); }
    std::int32_t peakLevel() const override;
    // A recording is in progress (file open), also before its first 2-second block.
    bool isRecording() const override;
    void finishFromStop() override;
    // Asked for by the player from inside the main timer's tick, so it starts just after that
    // tick has returned, as a handler of its own.
    void fadeOutAndStop() override;
    void setVolumeAdjustLabel(const QString& text) override;
    QString volumeAdjustLabel() const override { return volumeAdjustCaption; }

    // ---- handlers ----
    // The main window's "Recording section" menu item.
    void openWindow();
    // A click on one of the window's action links.
    void perform(RecordingAction action);
    // The volume adjust on / off; the "Volume adjust" caption and the state under it do this.
    void toggleVolumeAdjust();
    void toggleCalibration();  // calibration.cpp
    void closeWindow();        // Exit
    void startCapture();
    // A limit box's text changed (kMbBox, kMinutesBox).
    void editLimitBox(int box, const QString& text);
    // The 100 ms tick: the meter, the lamp, the file size and the limits.
    void levelTick();
    // The 500 ms tick while recording: the recorder's poll.
    void pollTick();

    CaptureRecorder* captureRecorder() { return recorder_.get(); }
    const CaptureRecorder* captureRecorder() const { return recorder_.get(); }
    bool pollEnabled() const;
    bool calibrating() const { return calibrateCaption == kStopCalibrate; }
    // The fade-out has begun and its stop is still to come.
    bool stopPending() const { return stopPending_; }

    // ---- state the window draws, and the main window reads ----
    bool windowOpen = false;
    // From the start until the fade-out (or a stop) begins: the limit boxes are red and watched.
    bool recordingActive = false;
    bool fileChoiceCancelled = false;
    bool syncingLimitBoxes = false;
    bool visible = false;
    int left = 0, top = 0;  // pixels

    QString fileSizeCaption;
    bool fileSizeShown = false;
    QString calibrateCaption = kCalibrate;
    bool calibrateShown = true;
    QString volumeAdjustCaption = QStringLiteral("Volume adjust");
    QString volumeAdjustState = QStringLiteral("enabled");
    platform::Rgb levelLamp = kLampIdle;
    double meterPercent = 0;  // 0 to below 100
    std::array<QString, 2> limitBoxes{QStringLiteral("0"), QStringLiteral("0")};
    platform::Rgb limitBoxColour = kLimitBoxIdle;

    static inline const QString kCalibrate = QStringLiteral("Calibrate Sound levels");
    static inline const QString kStopCalibrate = QStringLiteral("Stop Calibrate");

  private:
    void chooseFile();
    void startRecording();
    // The MB box's limit on the whole file, for the recorder to keep.
    void applySizeLimit();
    // Starts the current deck's fade and, MixLength + 0.5 s later, stops playback and the
    // recording, then runs `done`. Asked again while that stop is pending, it does nothing.
    void fadeOutAndStopRecording(std::function<void()> done = {});
    void stopAfterFadeOut(const std::function<void()>& done);
    void showLevelAndCheckLimits();
    void endCalibration();
    void playTestTone();
    void stopTone() noexcept;
    void reportRecorderFailure();
    void notify() {
        if (changed) changed();
    }
    double mixLength() const { return player.mixLength ? player.mixLength() : 0.0; }
    void startPlayback() {
        if (player.startPlayback) player.startPlayback();
    }
    void stopPlayback() {
        if (player.stopPlayback) player.stopPlayback();
    }

    platform::audio::CaptureDevice& device_;
    platform::Timers& timers_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // for work run later
    platform::Dialogs& dialogs_;
    platform::SettingsStore& settings_;

    std::unique_ptr<CaptureRecorder> recorder_;
    std::unique_ptr<platform::audio::ToneBuffer> toneBuffer_;
    std::unique_ptr<platform::Timer> levelTimer_, pollTimer_;
    // Whether the stored "adjust" setting keeps the correction on: only a stored true does.
    bool storedAdjustOn() const;
    bool captureOk_ = false;
    bool adjustEnabled_ = true;
    bool stopPending_ = false;
};

}  // namespace recorder
