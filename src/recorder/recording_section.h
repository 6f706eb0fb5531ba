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
#include "recorder/limit_boxes.h"
#include "recorder/recording_texts.h"
#include "recorder/recordsound2file.h"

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
QString filesizeText(std::int32_t bytes);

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
    // Runs once; dock() and mnuRecord_Click() run it when it has not run yet.
    void load();
    bool loaded() const { return recorder_ != nullptr; }
    void loadOnFirstUse() const {
        if (!loaded()) const_cast<RecordingSection*>(this)->load();
    }

    // ---- player::RecordingSection ----
    // Docks the recording window beside the main window, loading it hidden the first time.
    void dock();
    // Reading it loads the section first, as the window's own variables would.
    bool CaptureOK() const override {
        loadOnFirstUse();
        return captureOK_;
    }
    // The first song of start-up asks for it before the first tick has loaded the section, and
    // must start at the same BaseVolume as every later one: before the load it is what the load
    // will make of it, the stored setting. The load itself (the capture device opening, which
    // may wait for the sound library's start) is left to that tick, not put in front of the
    // first song's sound.
    bool AdjustEnabled() const override { return loaded() ? adjustEnabled_ : storedAdjustOn(); }
    std::int32_t Peaklevel() const override;
    // A recording is in progress (file open), also before its first 2-second block.
    bool writingtofile() const override;
    void finishFromStop() override;
    // Asked for by the player from inside the main timer's tick, so it runs just after that
    // tick: its wait must let the main timer tick, which performs the fade.
    void fadeOutAndStop() override;
    void setVolumeAdjustLabel(const QString& text) override;
    QString volumeAdjustLabel() const override { return Label4Text; }

    // ---- handlers ----
    // The main window's "Recording section" menu item.
    void mnuRecord_Click();
    // 0 choose file, 1 help on recording, 2 start, 3 fade out and stop, 4 help on volume.
    void Label2_Click(int index);
    void Label4_Click();  // volume adjust toggle; Label8's click does the same
    void Label8_Click() { Label4_Click(); }
    void Label7_Click();  // calibration on / off (calibration.cpp)
    void Label1_Click();  // Exit
    void startcapture();
    // A limit box's text changed (0 MB, 1 minutes).
    void Text1_Change(int index, const QString& text);
    void Timer1_Timer();
    void Timer2_Timer();

    recordsound2file* Recorder() { return recorder_.get(); }
    const recordsound2file* Recorder() const { return recorder_.get(); }
    bool Timer2Enabled() const;
    bool calibrating() const { return Label7Text == kStopCalibrate; }

    // ---- state the window draws, and the main window reads ----
    bool RecordWindowOpen = false;
    bool RecordingStarted = false;
    bool SelectionCancelled = false;
    bool LimitSyncBusy = false;
    bool Visible = false;
    int Left = 0, Top = 0;  // pixels

    QString Label3Text;
    bool Label3Visible = false;
    QString Label7Text = kCalibrate;
    bool Label7Visible = true;
    QString Label4Text = QStringLiteral("Volume adjust");
    QString Label8Text = QStringLiteral("enabled");
    platform::Rgb Label5Colour = kLampIdle;
    double ProgressBar1Value = 0;  // 0 to below 100
    std::array<QString, 2> Text1{QStringLiteral("0"), QStringLiteral("0")};
    platform::Rgb Text1Background = kLimitBoxIdle;

    static inline const QString kCalibrate = QStringLiteral("Calibrate Sound levels");
    static inline const QString kStopCalibrate = QStringLiteral("Stop Calibrate");

  private:
    void chooseFile();
    void startRecording();
    // The MB box's limit on the whole file, for the recorder to keep.
    void applySizeLimit();
    void fadeOutAndStopRecording();
    void showLevelAndCheckLimits();
    void endCalibration();
    void PlayTestTone();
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

    std::unique_ptr<recordsound2file> recorder_;
    std::unique_ptr<platform::audio::ToneBuffer> toneBuffer_;
    std::unique_ptr<platform::Timer> timer1_, timer2_;
    // Whether the stored "adjust" setting keeps the correction on: only a stored true does.
    bool storedAdjustOn() const;
    bool captureOK_ = false;
    bool adjustEnabled_ = true;
    bool fadingOut_ = false;
};

}  // namespace recorder
