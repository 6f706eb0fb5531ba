#pragma once
// What the player needs of the recording section. The recording window implements it; until
// it is there (or in tests) a player may run without one: no capture, so no correction.
#include <QString>
#include <cstdint>

namespace player {

class RecordingSection {
  public:
    virtual ~RecordingSection() = default;
    // The recorder exists and captures.
    virtual bool captureOk() const = 0;
    // The automatic volume correction is switched on.
    virtual bool adjustEnabled() const = 0;
    // Last measured capture level, 0 to 32768.
    virtual std::int32_t peakLevel() const = 0;
    // A recording is in progress (its file is open).
    virtual bool isRecording() const = 0;
    // Stop from the main window: finish the recording, end its limit watch, poll off.
    virtual void finishFromStop() = 0;
    // "Fade out and stop Recording": the fade starts now, the stop follows MixLength + 0.5 s
    // later from the event loop.
    virtual void fadeOutAndStop() = 0;
    // The "Volume adjust" label of the recording window.
    virtual void setVolumeAdjustLabel(const QString& text) = 0;
    virtual QString volumeAdjustLabel() const = 0;
};

}  // namespace player
