/*
 * Builds the fixed wording of the recording section's message boxes. Four functions each hand a
 * list of literals to one helper, which joins them into a single string. Nothing is stored or
 * cached, so a call has no effect on any other, and showing the text is left to the caller.
 */
#include "recorder/recording_texts.h"

#include <QStringList>
#include <initializer_list>

namespace recorder {

namespace {

// Puts a newline between entries and none after the last, so an empty entry becomes a blank line:
// {"a", "", "b"} gives "a\n\nb". The literals are read as UTF-8.
QString lines(std::initializer_list<const char*> l) {
    QStringList out;
    for (const char* s : l) out << QString::fromUtf8(s);
    return out.join(u'\n');
}

}  // namespace

// Used when StartSoundCapture fails. startcapture shows it itself, and mnuRecord_Click then skips
// its own copy, so the user sees it once.
QString captureMessage() {
    return lines({"Error implementing Sound Recorder.", "",
                  "A running sound server (PulseAudio or PipeWire) must be available,",
                  "in order to be able to do sound recording", "and automatic volume correction.",
                  "Check it with 'pactl info' or your desktop's sound settings.", "",
                  "On top of that the sound server must offer a capture source,",
                  "such as the monitor of your output device."});
}

// Shown by Label2_Click(1), and only while no file is being written. Two quoted captions here
// repeat the window's Label2_0 and Label2_2, so a change to either label has to be made here too.
// Adjacent literals without a comma form one line; a comma lost between two entries would merge
// them silently.
QString recordingHelpText() {
    return lines({
        "First, give a name to the file you want to create for this recording.  ",
        "'Select Filename for Recording'",
        "Create a playlistfile from the music you selected. 'options-playlist actions'",
        "Now import this playlist file, and select all songs.",
        "Go to in the 'options-seletion functions-total duration selected files',",
        "so you can see the total duration of the songs in your playlist. Fill your playlist with "
        "music from",
        "different directories (if you want) until you have the correct duration (e.g. playtime "
        "of 74 min.).",
        "You can also fill the playlist with 1 song at the time, so you can create the playing",
        "order you want to hear the songs. In this case, select 'auto-next' and ",
        "unselect 'loop' so the music stops when the last song is completed. Import this "
        "playlist,",
        "select the song on top of the playlist, press 'Start playing and record the sound to the "
        "selected file'",
        "The Sound you hear will now be recorded to a WAV file.",
        "When the last song is played, the recording stops.",
    });
}

// The recorder captures the monitor of the default output (or the source the "capturedevice"
// setting names), so there is no recording source to select and nothing to switch on; the one
// level that matters is the recording stream's, in the sound server's mixer.
QString volumeHelpText() {
    // Shown by Label2_Click(4) while nothing is being written. The hint about enabling the volume
    // adjust matters because switching it off stops the capture that feeds the meter
    // (Label4_Click).
    return lines({
        "Blendwave records what your output device plays: the monitor of that output,",
        "or the source named by the 'capturedevice' setting (differs per system).",
        "Nothing needs to be selected or enabled for this in any mixer or sound setting.",
        "The levels are set in your sound server's mixer (for example pavucontrol):",
        "its 'Recording' tab holds Blendwave's recording level. (See 'Calibrate Sound levels')",
        "From the Blendwave's recording box, you should be able to see the",
        "volume indicator change, indicating there is sound. (Volume adjust must be enabled)",
        "To enable the volume adjust, just click on it once.",
        "",
        "",
        "The WAV file you are about to record is directly usable to make an",
        "audio CD of, with your standard burning software.",
    });
}

// The orange mentioned here is lampColour's middle step, which begins at a peak of 21500. On the
// meter that is 21500 / 32769 x 100, about 65.6 percent; above 30000 the lamp turns red, so the
// level is then set too high for this instruction.
QString calibrationText() {
    return lines({
        "Open your sound server's mixer (for example pavucontrol) while the test tone plays.",
        "Blendwave records your output's monitor (or the 'capturedevice' setting's source);",
        "nothing needs to be selected or enabled. On the mixer's 'Recording' tab,",
        "adjust Blendwave's recording level so that the volume Peak-meter in the",
        "Blendwave recording section, is just turning Orange.",
        "",
        "Some systems may need additional calibration, regardless of the orange indiactor.",
        "In these rare cases, position the recording slider to your own satisfaction.",
    });
}

}  // namespace recorder
