// Duration probes per second over 1,000 MP3 files from a warm cache: files with a Xing/Info
// header, and VBR files without one (timed by walking every frame); then over 1,800 files of
// the other formats the file list offers (FLAC, Ogg, Opus, MP4, raw AAC, AIFF, WavPack).
#include <unistd.h>

#include <QString>
#include <cstdio>
#include <vector>

#include "bench/engine_common.h"
#include "platform/audio/duration_probe.h"

using namespace platform::audio;
using namespace enginebench;

namespace {

// 1,000 names: hard links to 4-minute songs, so the cache holds them all.
std::vector<QString> library(const std::string& kind, const std::string& source, int count,
                             const std::string& extension = "mp3") {
    const std::string dir = dataDir() + "/probe_" + kind;
    sh("mkdir -p '" + dir + "'");
    std::vector<QString> files;
    for (int i = 0; i < count; ++i) {
        const std::string p = dir + "/" + std::to_string(i) + "." + extension;
        // Names left by an earlier run are kept, so a second run links nothing. A link stays tied
        // to the inode it was made from: if a source is deleted and made anew, the old names go on
        // reading the former contents until the probe_ folder is deleted too.
        if (!exists(p)) link(source.c_str(), p.c_str());
        files.push_back(QString::fromStdString(p));
    }
    return files;
}

// Adds every duration to the caller's checksum, so the probes have a use the compiler must honour.
// The first pass is untimed; the fastest of the three timed rounds is kept, as other work on the
// machine only slows a round. 500 files in 0.1 s make 5,000 per second.
double probesPerSecond(const std::vector<QString>& files, double* checksum) {
    for (const auto& f : files) *checksum += probeDuration(f);  // warm the cache
    double best = 0;
    for (int round = 0; round < 3; ++round) {
        const double t0 = now();
        for (const auto& f : files) *checksum += probeDuration(f);
        best = std::max(best, files.size() / (now() - t0));
    }
    return best;
}

// The 4-minute song encoded by ffmpeg with `options`; made once.
std::string encoded(const std::string& name, const std::string& options) {
    // The file name is the only key: new options for a name already made take effect only once the
    // old file is deleted.
    const std::string path = dataDir() + "/" + name;
    if (exists(path)) return path;
    const std::string wav = dataDir() + "/probe_source.wav";
    // Made only when some format still has to be encoded, then shared by them all. The sox result
    // is not looked at here: without the WAV the ffmpeg call below fails, and its message names
    // both tools.
    if (!exists(wav))
        sh("sox -q -n -r 44100 -c 2 -b 16 '" + wav +
           "' synth 240 pinknoise sine 220 sine 277 sine 330 tremolo 2 40 vol 0.4");
    if (sh("ffmpeg -nostdin -v error -y -i '" + wav + "' " + options + " '" + path + "'") != 0) {
        std::fprintf(stderr, "could not make %s (needs sox and ffmpeg)\n", path.c_str());
        std::exit(1);
    }
    return path;
}

}  // namespace

int main(int, char** argv) {
    const std::string cbr = song("probe_cbr_info.mp3", 240, "-b 160");
    const std::string vbr = song("probe_vbr_xing.mp3", 240, "-V 2");
    // The options of the file above plus -t, which leaves out the header, so the two VBR rows
    // differ in how the length is found.
    const std::string bare = song("probe_vbr_noheader.mp3", 240, "-V 2 -t");
    double sum = 0;
    // These counts (500, 400 and 100) are repeated as text in the summary line below; change them
    // together.
    const auto headed = library("cbr", cbr, 500);
    auto withXing = library("vbr", vbr, 400);
    const auto noHeader = library("bare", bare, 100);
    const double rHeaded = probesPerSecond(headed, &sum);
    const double rXing = probesPerSecond(withXing, &sum);
    const double rBare = probesPerSecond(noHeader, &sum);
    // The mixed figure is all files over their total time, so slow files weigh more than in an
    // average of the rates. With 900 files at 10,000/s and 100 at 1,000/s, a round takes 0.19 s:
    // about 5,260/s, not 9,100.
    std::vector<QString> all = headed;
    all.insert(all.end(), withXing.begin(), withXing.end());
    all.insert(all.end(), noHeader.begin(), noHeader.end());
    const double rAll = probesPerSecond(all, &sum);
    std::printf("command: %s\n", argv[0]);
    std::printf("4-minute MP3s, warm cache, best of 3 rounds\n");
    std::printf("CBR with Info header: %8.0f probes/s\n", rHeaded);
    std::printf("VBR with Xing header: %8.0f probes/s\n", rXing);
    std::printf(
        "VBR without header (frame walk of ~%lld KB): %8.0f probes/s\n",
        [&] {
            // Zeroed first, so a failed stat prints 0 KB.
            struct stat st {};
            stat(bare.c_str(), &st);
            return static_cast<long long>(st.st_size / 1024);
        }(),
        rBare);
    std::printf(
        "all 1,000 (500 CBR, 400 VBR Xing, 100 VBR bare): %8.0f probes/s (target >= 2000)\n", rAll);

    // Each file name must start with "probe." and have an extension no other row uses, as the
    // extension also names the folder of links. It must not be cbr, vbr or bare either, which the
    // MP3 folders take.
    struct Format {
        const char* what;
        const char* file;
        const char* options;
    } formats[] = {
        {"FLAC (STREAMINFO)", "probe.flac", "-c:a flac"},
        {"Ogg Vorbis (last page)", "probe.ogg", "-c:a libvorbis -q:a 4"},
        {"FLAC in Ogg (last page)", "probe.oga", "-c:a flac -f ogg"},
        {"Opus (last page)", "probe.opus", "-c:a libopus -b:a 128k"},
        {"MP4 AAC (mvhd/mdhd)", "probe.m4a", "-c:a aac -b:a 160k"},
        {"raw AAC (frame walk)", "probe.aac", "-c:a aac -b:a 160k -f adts"},
        {"AIFF (FFmpeg)", "probe.aiff", "-c:a pcm_s16be"},
        {"AIFF-C (FFmpeg)", "probe.aifc", "-f aiff -c:a pcm_f32be"},
        {"WavPack (block header)", "probe.wv", "-c:a wavpack"},
    };
    std::vector<QString> others;
    std::printf("4-minute songs of the other formats, 200 each, warm cache, best of 3 rounds\n");
    for (const Format& f : formats) {
        const std::string source = encoded(f.file, f.options);
        // Cuts the six characters of "probe.": "probe.flac" gives "flac", and the links go to
        // probe_flac/0.flac and on.
        const std::string extension = std::string(f.file).substr(6);
        const auto files = library(extension, source, 200, extension);
        std::printf("%-26s %8.0f probes/s\n", f.what, probesPerSecond(files, &sum));
        others.insert(others.end(), files.begin(), files.end());
    }
    std::printf("all %zu of the other formats: %8.0f probes/s (target >= 2000)\n", others.size(),
                probesPerSecond(others, &sum));
    // Reading the sum here is what makes the probe results count as used.
    return sum < 0 ? 1 : 0;
}
