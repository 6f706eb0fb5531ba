/*
 * Answers the player's queries from plain public fields; both ways of ending a recording clear the
 * flag that isRecording reads, so the player sees the recording over as soon as either call
 * returns.
 */
#pragma once
// The recording section as the player sees it: switches the test sets, calls it counts.
#include <functional>

#include "player/recording_section.h"

namespace fakes {

class FakeRecordingSection : public player::RecordingSection {
  public:
    bool captureOk() const override { return captureOK; }
    bool adjustEnabled() const override { return adjust; }
    std::int32_t peakLevel() const override { return peak; }
    bool isRecording() const override { return writing; }
    void finishFromStop() override {
        // Counted even when nothing is being written, so a needless call shows too.
        ++finishes;
        writing = false;
    }
    void fadeOutAndStop() override {
        ++fadeOuts;
        writing = false;
    }
    void setVolumeAdjustLabel(const QString& text) override { label = text; }
    QString volumeAdjustLabel() const override { return label; }

    bool captureOK = true, adjust = false, writing = false;
    std::int32_t peak = 0;
    QString label = QStringLiteral("Volume adjust");
    int finishes = 0, fadeOuts = 0;
};

}  // namespace fakes
