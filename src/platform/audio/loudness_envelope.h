#pragma once
// A song's loudness over time: EBU R128 short-term loudness (400 ms windows) every 100 ms, and
// from it where the music is at its own level: the intro (where it first comes near it) and the
// outro (after which it stays well below it).
#include <cstddef>
#include <memory>
#include <vector>

namespace platform::audio {

inline constexpr double kEnvelopeHopSeconds = 0.1;
inline constexpr double kShortTermSeconds = 0.4;
inline constexpr float kEnvelopeFloorLufs = -120;  // silence, and anything quieter
// The intro is where the song first comes within this of its integrated loudness...
inline constexpr double kIntroBelowDb = 8;
// ...and the outro where it falls for good below this much under it.
inline constexpr double kOutroBelowDb = 12;
// An intro or outro this close to the audible start or end is that start or end: a song that
// simply starts or stops.
inline constexpr double kPlainEdgeSeconds = 0.5;

struct LoudnessEnvelope {
    // Short-term loudness of the window that ends at (i + 1) x kEnvelopeHopSeconds; the first
    // windows, shorter than 400 ms, count the time before the song as silence.
    std::vector<float> lufs;

    static double centreSeconds(std::size_t i) {
        return static_cast<double>(i + 1) * kEnvelopeHopSeconds - kShortTermSeconds / 2;
    }
    // The loudness of the window centred nearest `seconds`; the floor outside the song.
    double at(double seconds) const;
};

// Integrated and short-term loudness of stereo frames added in any block sizes (libebur128).
class LoudnessMeter {
  public:
    explicit LoudnessMeter(int sampleRate);  // throws AudioError when out of memory
    ~LoudnessMeter();
    LoudnessMeter(const LoudnessMeter&) = delete;
    LoudnessMeter& operator=(const LoudnessMeter&) = delete;

    void add(const float* stereoFrames, std::size_t count);
    double integratedLufs() const;  // NaN for silence
    LoudnessEnvelope takeEnvelope();

  private:
    struct State;
    std::unique_ptr<State> s_;
};

// Seconds into the song; both lie within [audibleStart, audibleEnd], the intro before the outro.
// NaN loudness (silence): the audible start and end.
double introSecondsOf(const LoudnessEnvelope& e, double integratedLufs, double audibleStartSeconds,
                      double audibleEndSeconds);
double outroSecondsOf(const LoudnessEnvelope& e, double integratedLufs, double introSeconds,
                      double audibleEndSeconds);

}  // namespace platform::audio
