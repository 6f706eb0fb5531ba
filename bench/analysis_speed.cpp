// How fast a song is analysed for the smart mix and the loudness match (audible span, loudness
// and its envelope, beat), against the real-time rate it plays at, on one core.
// Usage: analysis_speed [songs] [seconds per song]
//        analysis_speed --files FILE...   (what it finds in each file, how fast, and how each
//                                          joins the next: MixStart 5, MixLength 3)
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "bench/engine_common.h"
#include "platform/audio/analysis_worker.h"
#include "platform/audio/aubio_api.h"
#include "platform/audio/song_analysis.h"
#include "player/transition_plan.h"

using namespace enginebench;

namespace {

// Classic leaves the switch and shares the final return, so a value that matches no case is also
// printed as "classic".
const char* kindName(player::TransitionKind k) {
    switch (k) {
        case player::TransitionKind::Level:
            return "level";
        case player::TransitionKind::Beat:
            return "beat";
        case player::TransitionKind::Classic:
            break;
    }
    return "classic";
}

// Each song into the next, planned and as the audible ends alone would join them.
void planJoins(const std::vector<std::optional<platform::audio::SongAnalysis>>& songs) {
    std::printf("\n%-9s %-7s %8s %8s %8s %7s %9s %9s %9s\n", "join", "kind", "mix s", "fade s",
                "rate", "dip dB", "quietest", "ends: dip", "quietest");
    // Writing the test as i + 1 < size keeps it right for an empty list, where size - 1 would wrap
    // round. Three songs give two joins; one song gives only the heading.
    for (std::size_t i = 0; i + 1 < songs.size(); ++i) {
        const auto &out = songs[i], &in = songs[i + 1];
        // A song that could not be analysed drops both joins it belongs to, the one into it and
        // the one out of it.
        if (!out || !in) continue;
        // The 5 and 3 are written out again in the plain plan below, so both places must change
        // together or the two halves of a row stop being comparable.
        const player::MixBounds bounds{5, 3};
        const player::TransitionPlan p = player::planTransition(
            {out, out->durationSeconds}, {in, in->durationSeconds}, bounds, true);
        // The comparison plan sets only these four fields and leaves the rest at their defaults.
        // With an audible end at 200 s, mix and fade both start at 195 s and the fade lasts until
        // 198 s.
        player::TransitionPlan ends;
        ends.outgoingMixSeconds = ends.fadeStartSeconds = out->audibleEndSeconds - 5;
        ends.incomingStartSeconds = in->audibleStartSeconds;
        ends.fadeLengthSeconds = 3;
        const player::MixLoudness m = player::simulateMix(*out, *in, p);
        const player::MixLoudness e = player::simulateMix(*out, *in, ends);
        std::printf("%zu -> %-4zu %-7s %8.2f %8.2f %8.4f %7.1f %9.1f %9.1f %9.1f\n", i + 1, i + 2,
                    kindName(p.kind), p.outgoingMixSeconds, p.fadeStartSeconds,
                    p.beat ? p.beat->tempoRatio : 1.0, m.deepestDipDb, m.quietestLufs,
                    e.deepestDipDb, e.quietestLufs);
    }
}

// Every file adds exactly one entry to songs, empty on failure, so the join numbers printed later
// match the order on the command line. A failed file does not change the return value.
int analyseFiles(int count, char** files) {
    std::vector<std::optional<platform::audio::SongAnalysis>> songs;
    std::printf("%-28s %7s %6s %7s %5s %6s %4s %7s %7s %7s %7s %7s\n", "file", "seconds", "x rt",
                "BPM", "conf", "beats", "bar", "LUFS", "start", "intro", "outro", "end");
    for (int i = 0; i < count; ++i) {
        const double cpu0 = selfCpu();
        platform::audio::SongAnalysis a;
        try {
            a = platform::audio::analyseSong(files[i]);
        } catch (const std::exception& e) {
            std::printf("%s: %s\n", files[i], e.what());
            songs.emplace_back();
            continue;
        }
        songs.emplace_back(a);
        const double cpu = selfCpu() - cpu0;
        std::string name = files[i];
        // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is
        // kept. The cut to 28 bytes fits the first column.
        name = name.substr(name.find_last_of('/') + 1).substr(0, 28);
        std::printf("%-28s %7.1f %6.0f %7.2f %5.2f %6zu %4d %7.1f %7.2f %7.2f %7.2f %7.2f\n",
                    name.c_str(), a.durationSeconds, a.durationSeconds / cpu, a.beat.bpm,
                    a.beat.confidence, a.beat.beatsSeconds.size(), a.beat.firstDownbeat,
                    a.loudnessLufs, a.audibleStartSeconds, a.introSeconds, a.outroSeconds,
                    a.audibleEndSeconds);
    }
    // Joins need both neighbours, so they are planned only after the last file has been analysed.
    planJoins(songs);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--files") return analyseFiles(argc - 2, argv + 2);
    const int songs = argc > 1 ? std::atoi(argv[1]) : 6;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 180;
    struct Kind {
        const char* name;
        std::vector<std::string> files;
    } kinds[] = {{"MP3 192 kbit/s", {}}, {"FLAC 16-bit", {}}};
    for (int i = 0; i < songs; ++i) {
        const std::string mp3 =
            song("analysis_" + std::to_string(seconds) + "_" + std::to_string(i) + ".mp3", seconds,
                 "-b 192");
        kinds[0].files.push_back(mp3);
        // The FLAC is made from the MP3, so both rows of the table analyse the same music. One
        // left by an earlier run is used again.
        const std::string flac = mp3 + ".flac";
        if (!exists(flac) &&
            sh("ffmpeg -v error -y -i '" + mp3 + "' -c:a flac '" + flac + "'") != 0) {
            std::fprintf(stderr, "could not make %s (needs ffmpeg)\n", flac.c_str());
            return 1;
        }
        kinds[1].files.push_back(flac);
    }

    std::printf("command: build/bench/analysis_speed %d %d\n", songs, seconds);
    std::printf("%-16s %12s %12s %14s\n", "format", "audio s", "CPU s", "x real time");
    for (const Kind& k : kinds) {
        double audio = 0;
        platform::audio::SongAnalysis last;
        // One measurement spans all files of a format, so the rate is total audio over total CPU
        // time: 6 songs of 180 s are 1080 s, and 9 CPU-seconds would give 120.
        const double cpu0 = selfCpu();
        for (const std::string& f : k.files) {
            last = platform::audio::analyseSong(f);
            audio += last.durationSeconds;
        }
        const double cpu = selfCpu() - cpu0;
        // The envelope count comes from the last file alone, while the other figures cover the
        // whole format.
        std::printf("%-16s %12.1f %12.2f %14.0f   (beat: %s, %zu envelope steps)\n", k.name, audio,
                    cpu, audio / cpu, platform::audio::aubio() ? "aubio" : "aubio not loaded",
                    last.envelope.lufs.size());
    }
    // The target is only printed; the exit status does not depend on reaching it.
    std::printf("target: at least 100 x real time per CPU-second\n");

    // What the worker costs while it has nothing to do, as during steady playback.
    {
        platform::audio::AnalysisWorker worker;
        // Read after the worker is constructed, so its construction is not counted as idle cost.
        const double cpu0 = selfCpu();
        sleep(3);
        // Three seconds times 20 make a minute: 0.0006 CPU-s measured is shown as 0.0120 per
        // minute.
        std::printf("idle worker: %.4f CPU-s over 3 s (%.4f CPU-s per minute)\n", selfCpu() - cpu0,
                    (selfCpu() - cpu0) * 20);
    }
    return 0;
}
