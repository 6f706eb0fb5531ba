// MIDI files rendered by FluidSynth straight into the decode thread's buffers: no FluidSynth
// audio driver (its small default periods cost far more than rendering large blocks here).
// FluidSynth itself is loaded when the first MIDI file opens (fluidsynth_api.h).
#include <algorithm>
#include <vector>

#include "platform/audio/audio_graph.h"
#include "platform/audio/decoder.h"
#include "platform/audio/fluidsynth_api.h"
#include "platform/audio/midi_file.h"
#include "platform/audio/regular_file.h"

namespace platform::audio {

namespace {

// The members are initialised in declaration order: the file is read, its timing parsed, and only
// then is FluidSynth loaded. An unreadable or damaged MIDI file therefore throws before the
// library is needed.
class MidiDecoder : public Decoder {
  public:
    MidiDecoder(const std::string& path, const std::string& soundfont, int outRate)
        : bytes_(RegularFile(path).readAll(kMaxMidiBytes)),
          timing_(MidiTiming::parse(bytes_)),
          rate_(outRate),
          fs_(fluidSynth()) {
        settings_ = fs_.new_fluid_settings();
        if (!settings_) throw AudioError("Cannot start the MIDI synthesizer");
        fs_.fluid_settings_setnum(settings_, "synth.sample-rate", outRate);
        // Ties the player's clock to the samples rendered, not to the system timer, so the tempo
        // stays right when blocks are rendered faster than real time.
        fs_.fluid_settings_setstr(settings_, "player.timing-source", "sample");
        fs_.fluid_settings_setint(settings_, "synth.lock-memory", 0);
        fs_.fluid_settings_setnum(settings_, "synth.gain", 0.5);
        synth_ = fs_.new_fluid_synth(settings_);
        if (!synth_) throw AudioError("Cannot start the MIDI synthesizer");
        if (fs_.fluid_synth_sfload(synth_, soundfont.c_str(), 1) == FLUID_FAILED)
            throw AudioError("Cannot load the soundfont " + soundfont);
        player_ = fs_.new_fluid_player(synth_);
        if (!player_ ||
            fs_.fluid_player_add_mem(player_, bytes_.data(), bytes_.size()) != FLUID_OK ||
            fs_.fluid_player_play(player_) != FLUID_OK)
            throw AudioError("Cannot play the MIDI file " + path);
        // Rounded to the nearest frame: 2.5 s at 48000 Hz gives 120000. The end comes from the
        // parsed timing, so a note still fading after the last tick is cut there.
        totalFrames_ = static_cast<std::uint64_t>(timing_.durationSeconds() * rate_ + 0.5);
    }

    ~MidiDecoder() override {
        // Torn down in reverse order of creation, because the player uses the synth and the synth
        // uses the settings.
        if (player_) {
            fs_.fluid_player_stop(player_);
            fs_.delete_fluid_player(player_);
        }
        if (synth_) fs_.delete_fluid_synth(synth_);
        if (settings_) fs_.delete_fluid_settings(settings_);
    }

    std::size_t read(float* out, std::size_t frames) override {
        if (produced_ >= totalFrames_) return 0;
        const auto n = static_cast<int>(std::min<std::uint64_t>(frames, totalFrames_ - produced_));
        // Both channels go into the same buffer, left from index 0 and right from index 1, each
        // with a stride of 2, which interleaves them. Rendering also moves the player on.
        if (fs_.fluid_synth_write_float(synth_, n, out, 0, 2, out, 1, 2) != FLUID_OK) {
            // A failed render counts as the end: later reads give 0 until a seek sets the position
            // again.
            produced_ = totalFrames_;
            return 0;
        }
        produced_ += n;
        return n;
    }

    void seek(double seconds) override {
        seconds = std::clamp(seconds, 0.0, timing_.durationSeconds());
        fs_.fluid_player_seek(player_, static_cast<int>(timing_.tickAt(seconds)));
        // Channel -1 means all channels. Without this, notes begun before the seek would ring on
        // at the new position.
        fs_.fluid_synth_all_sounds_off(synth_, -1);
        // Rounded like totalFrames_, so after a seek to the very end the next read gives 0.
        produced_ = static_cast<std::uint64_t>(seconds * rate_ + 0.5);
    }

  private:
    std::vector<std::uint8_t> bytes_;  // the file, read once: FluidSynth never opens the path
    MidiTiming timing_;
    int rate_;
    const FluidSynthApi& fs_;
    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;
    fluid_player_t* player_ = nullptr;
    std::uint64_t totalFrames_ = 0, produced_ = 0;
};

}  // namespace

std::unique_ptr<Decoder> openMidiDecoder(const std::string& path, const std::string& soundfont,
                                         int outRate) {
    return std::make_unique<MidiDecoder>(path, soundfont, outRate);
}

}  // namespace platform::audio
