// Tags read per second over a 10,000-file folder of tagged 4-minute songs (MP3 and FLAC with a
// cover inside, M4A, Ogg Vorbis, Opus: 2,000 each, hard links so the page cache holds them):
// TagLib's read alone, the worker's path with an empty cache (read, cover written once, entry
// kept) and with a full one; the duration probe over the same files beside them.
// Usage: tags_speed [files]
#include <unistd.h>

#include <QString>
#include <cstdio>
#include <vector>

#include "bench/engine_common.h"
#include "platform/audio/duration_probe.h"
#include "platform/audio/song_tags.h"
#include "platform/audio/tag_cache.h"

using namespace platform::audio;
using namespace enginebench;

namespace {

// Gives the path of the one source song for an extension, encoding it only when it does not exist
// yet. A file from an earlier run is returned as it is, so new options or tags take effect only
// once that file is deleted.
std::string tagged(const std::string& extension, const std::string& options) {
    const std::string path = dataDir() + "/tags_source." + extension;
    if (exists(path)) return path;
    const std::string wav = dataDir() + "/probe_source.wav";
    if (!exists(wav))
        sh("sox -q -n -r 44100 -c 2 -b 16 '" + wav +
           "' synth 240 pinknoise sine 220 sine 277 sine 330 tremolo 2 40 vol 0.4");
    const std::string names =
        " -metadata title=Tune -metadata artist=Someone -metadata album=Record"
        " -metadata album_artist=Band -metadata track=3/12 -metadata disc=1/2"
        " -metadata REPLAYGAIN_TRACK_GAIN='-6.50 dB' -metadata REPLAYGAIN_TRACK_PEAK=0.95 ";
    // The options follow the WAV input, so they can bring a second input (the cover) as well as
    // the codec settings.
    if (sh("ffmpeg -nostdin -v error -y -i '" + wav + "' " + options + names + " '" + path + "'") !=
        0) {
        std::fprintf(stderr, "could not make %s (needs sox and ffmpeg)\n", path.c_str());
        std::exit(1);
    }
    return path;
}

// Whatever f returns is dropped, so callers add their results to captured variables. 10,000 files
// in 2 seconds give 5000.
template <class F>
double perSecond(const std::vector<QString>& files, F f) {
    const double t0 = now();
    for (const QString& file : files) f(file);
    return files.size() / (now() - t0);
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    const std::string png = dataDir() + "/tags_cover.png";
    if (!exists(png))
        sh("mkdir -p '" + dataDir() +
           "' && ffmpeg -nostdin -v error -y -f lavfi -i "
           "testsrc=s=500x500 -frames:v 1 '" +
           png + "'");
    // Input 0 is the WAV and input 1 the PNG, which is copied in as an attached picture instead of
    // being encoded as a video stream.
    const std::string picture =
        " -i '" + png + "' -map 0 -map 1 -c:v copy -disposition:v attached_pic";
    struct Kind {
        std::string extension, options;
    } kinds[] = {{"mp3", picture + " -c:a libmp3lame -b:a 192k"},
                 {"flac", picture},
                 {"m4a", "-c:a aac -b:a 160k"},
                 {"ogg", "-c:a libvorbis -q:a 5"},
                 {"opus", "-c:a libopus -b:a 128k"}};
    const std::string dir = dataDir() + "/tags_folder";
    sh("mkdir -p '" + dir + "'");
    std::vector<QString> files;
    for (int i = 0; i < count; ++i) {
        // The 5 must match the number of kinds: file 7 takes kinds[2] and becomes 7.m4a.
        const Kind& k = kinds[i % 5];
        const std::string source = tagged(k.extension, k.options);
        const std::string p = dir + "/" + std::to_string(i) + "." + k.extension;
        // A link left by an earlier run is kept and still holds the old data after its source is
        // deleted and made again, so the folder has to go too.
        if (!exists(p)) link(source.c_str(), p.c_str());
        files.push_back(QString::fromStdString(p));
    }
    double sum = 0;
    for (const QString& f : files) sum += probeDuration(f);  // warm the page cache
    const std::string cache = dataDir() + "/tags_cache";
    // Entries from an earlier run would turn the cold pass below into a warm one.
    sh("rm -rf '" + cache + "'");
    const TagCache tagCache(QString::fromStdString(cache + "/tags"),
                            QString::fromStdString(cache + "/covers"));

    // Hides the function of the same name from here on. It counts over three passes, so 10,000
    // songs that all give tags and a title end at 30,000.
    int tagged = 0;
    const double read =
        perSecond(files, [&](const QString& f) { tagged += readSongTags(f).has_value(); });
    // This pass fills the cache that the next, identical one reads, so their order matters. The
    // time for stampOf counts in both.
    const double cold = perSecond(files, [&](const QString& f) {
        tagged += !tagCache.loadOrRead(*stampOf(f)).title.isEmpty();
    });
    const double warm = perSecond(files, [&](const QString& f) {
        tagged += !tagCache.loadOrRead(*stampOf(f)).title.isEmpty();
    });
    const double probe = perSecond(files, [&](const QString& f) { sum += probeDuration(f); });

    std::printf("command: %s %d\n", argv[0], count);
    std::printf("%d tagged 4-minute songs (MP3, FLAC, M4A, Ogg Vorbis, Opus), warm page cache\n",
                count);
    std::printf("TagLib read alone:                  %8.0f files/s\n", read);
    std::printf("worker's read, empty tag cache:     %8.0f files/s (covers written once)\n", cold);
    std::printf("worker's read, full tag cache:      %8.0f files/s\n", warm);
    std::printf("duration probe, same files:         %8.0f files/s\n", probe);
    // Printing both totals keeps the results of the timed calls in use.
    std::printf("(%d tagged reads, checksum %.0f)\n", tagged, sum);
    return 0;
}
