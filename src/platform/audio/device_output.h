#pragma once
// An output on a sound device that rests and can be lost. Its keeper thread owns the device:
// it closes it after `restAfter` with no sounding source and opens it again when a source
// starts; when the device goes away (the sound server stopped) it closes it and tries to open
// it again every `retryEvery`. Whenever a source sounds and there is no device, the keeper
// mixes (and discards) one period every period itself, so positions go on in real time as with
// the null output. Backends (SDL, PulseAudio) give the device's open, close and lock.
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/engine.h"

namespace platform::audio {

// Frames per period for a device at `rate`: about 40 ms, few wake-ups and still quick to start.
inline int outputPeriodFrames(int rate) {
    int period = 256;
    while (period * 25 < rate) period *= 2;
    return period;
}

class DeviceOutput : public Engine {
  public:
    void sourceStarted() override;
    bool deviceOpen() const override;

  protected:
    DeviceOutput(int rate, int period, OutputTiming timing);
    // Backends call `shutDown` first thing in their destructor: it stops the keeper and
    // closes the device while the backend is still whole.
    ~DeviceOutput() override = default;

    // Starts the keeper, opening the device first when `openNow`; false (the reason in `error`)
    // when it does not open. Otherwise the first source to start opens it, so that its first
    // frame is the first the device plays, not queued behind a buffer of silence.
    bool start(std::string* error, bool openNow);
    void shutDown();
    // The keeper looks at the device at once (a backend's thread saw it go away).
    void wakeKeeper() { wake_.notify_all(); }
    int period() const { return period_; }

    // Opens the device, not yet mixing; false (the reason in `error`, which may be null) when
    // it does not open. Runs on the keeper's thread, or in `start`, without the output held:
    // it may wait on the sound server.
    virtual bool openDevice(std::string* error) = 0;
    // These three run while nothing else opens or closes the device (under the keeper's own
    // lock, not the device's).
    // Lets the opened device call `mix`.
    virtual void startDevice() = 0;
    // After it returns the device no longer calls `mix`.
    virtual void closeDevice() = 0;
    // The device went away.
    virtual bool deviceLost() = 0;
    // Excludes the device's calls to `mix` while held; only while the device is open.
    virtual void lockDevice() = 0;
    virtual void unlockDevice() = 0;

  private:
    void lockOutput() final;
    void unlockOutput() final;
    void keep();

    const int period_;
    const OutputTiming timing_;
    mutable std::mutex control_;
    std::condition_variable wake_;
    bool open_ = false;     // the device is open; changes only while `control_` is held
    bool started_ = false;  // a source started since the keeper last looked
    bool quit_ = false;
    std::vector<float> scratch_;  // what the keeper mixes while there is no device
    std::thread keeper_;
};

}  // namespace platform::audio
