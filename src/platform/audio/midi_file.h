#pragma once
// Reads a Standard MIDI File far enough to know its tempo map and its length.
#include <cstdint>
#include <string>
#include <vector>

namespace platform::audio {

class MidiTiming {
  public:
    // AudioError when the bytes are not a readable Standard MIDI File.
    static MidiTiming parse(const std::vector<std::uint8_t>& bytes);

    double durationSeconds() const { return secondsAt(lastTick_); }
    double secondsAt(std::uint64_t tick) const;
    std::uint64_t tickAt(double seconds) const;

  private:
    struct Tempo {
        std::uint64_t tick;
        std::uint32_t microsPerQuarter;
    };
    std::vector<Tempo> tempos_;       // sorted by tick, starting at tick 0
    double ticksPerSecondSmpte_ = 0;  // non-zero for SMPTE time division
    std::uint32_t ticksPerQuarter_ = 96;
    std::uint64_t lastTick_ = 0;
};

// Larger than any real MIDI file: refused rather than read.
inline constexpr std::uint64_t kMaxMidiBytes = 64u << 20;

// True when the bytes start like a Standard MIDI File.
bool looksLikeMidi(const std::uint8_t* bytes, std::size_t n);

}  // namespace platform::audio
