// A long render (not run by CI): a list of 200 songs, smart mix and loudness match on, played by
// the real player on virtual time through the engine's manual backend, as sonodrive-render does.
// Samples the resident memory at each song's start and measures each song's first heard frame
// against its mix point (the previous song's audible end less the mix start); counts open file
// descriptors and threads before and after.
//
//   soak [--songs N] [--seconds S]   (default 200 songs of 180 s: about 10 hours of music)
//
// Exit status 1 when a transition is off its mix point by more than 5 ms or the memory grew
// by more than 4 MB after the first 10 songs.
#include <dirent.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "library/file_list.h"
#include "platform/audio/manual_engine.h"
#include "platform/audio/song_analysis.h"
#include "platform/random.h"
#include "render/offline_session.h"
#include "render/render_source.h"
#include "tests/fakes/fake_settings_store.h"
#include "tests/fakes/wav_fixture.h"

namespace {

constexpr int kRate = 44100;
constexpr int kDistinctSongs = 8;  // the list names each in turn

long residentKb() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

int entriesIn(const char* folder) {
    int n = 0;
    if (DIR* d = opendir(folder)) {
        while (const dirent* e = readdir(d))
            if (e->d_name[0] != '.') ++n;
        closedir(d);
    }
    return n;
}

// Song `k`: silence, a tone at its own level in one channel (even songs left, odd right, so each
// onset can be read off the mix), silence.
QString writeSong(const QString& folder, int k, double seconds) {
    const QString path = folder + QStringLiteral("/song%1.wav").arg(k);
    const double lead = 0.3 + 0.1 * k, trail = 0.5 + 0.15 * k;
    const double amp = 3000.0 + 2500.0 * k;
    const double hz = 220.0 + 55.0 * k;
    const int frames = static_cast<int>(std::lround(seconds * kRate));
    const int first = static_cast<int>(lead * kRate),
              last = frames - static_cast<int>(trail * kRate);
    fakes::writeWav16(path, kRate, 2, frames, [=](int i, int c) {
        if (c != k % 2 || i < first || i >= last) return 0;
        return static_cast<int>(std::lround(amp * std::sin(2 * std::numbers::pi * hz * i / kRate)));
    });
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    int songs = 200;
    double seconds = 180;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--songs")) songs = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--seconds")) seconds = std::atof(argv[i + 1]);
    }
    QTemporaryDir dir;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.filePath("cache")));
    const int fdsBefore = entriesIn("/proc/self/fd"), threadsBefore = entriesIn("/proc/self/task");

    std::vector<QString> files;
    std::vector<platform::audio::SongAnalysis> spans;
    for (int k = 0; k < kDistinctSongs; ++k) {
        files.push_back(writeSong(dir.path(), k, seconds));
        spans.push_back(
            platform::audio::analyseSong(QFile::encodeName(files.back()).toStdString()));
    }
    const QString m3u = dir.filePath("soak.m3u");
    {
        QFile f(m3u);
        f.open(QIODevice::WriteOnly);
        for (int i = 0; i < songs; ++i)
            f.write(QFile::encodeName(files[i % kDistinctSongs]) + "\n");
    }

    library::FileList list;
    render::fillList(list, {m3u});
    fakes::FakeSettingsStore settings;
    auto engine = platform::audio::openManualEngine(settings, kRate);
    platform::FastRandom random(1);
    render::MixSettings mix;
    mix.mixStart = 5;
    mix.mixLength = 3;
    mix.music.smartMix = true;
    mix.music.loudnessMatch = true;

    std::vector<long> rss;
    render::SessionEvents events;
    events.songStarted = [&](const render::CueTrack&) { rss.push_back(residentKb()); };
    // Onsets: a channel that sounds after 0.1 s of silence.
    std::vector<std::int64_t> onsets;
    std::int64_t frame = 0, quiet[2] = {kRate, kRate};
    const auto w0 = std::chrono::steady_clock::now();
    render::OfflineSession session(list, *engine, random, mix, events);
    const auto tracks = session.run([&](const float* s, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i, ++frame)
            for (int c = 0; c < 2; ++c) {
                const bool sounds = std::abs(s[2 * i + static_cast<std::size_t>(c)]) > 1e-6f;
                if (sounds && quiet[c] >= kRate / 10) onsets.push_back(frame);
                quiet[c] = sounds ? 0 : quiet[c] + 1;
            }
    });
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();

    double worstMs = 0;
    int worstSong = -1;
    const std::size_t n = std::min(onsets.size(), tracks.size());
    for (std::size_t i = 1; i < n; ++i) {
        const auto& a = spans[(i - 1) % kDistinctSongs];
        const double expected =
            static_cast<double>(onsets[i - 1]) +
            (a.audibleEndSeconds - a.audibleStartSeconds - mix.mixStart) * kRate;
        const double offMs = 1000.0 * (static_cast<double>(onsets[i]) - expected) / kRate;
        if (std::abs(offMs) > std::abs(worstMs)) worstMs = offMs, worstSong = static_cast<int>(i);
    }
    const long rssAfterTen = rss.size() > 10 ? rss[10] : 0;
    const long rssMax =
        rss.empty()
            ? 0
            : *std::max_element(rss.begin() + std::min<std::size_t>(10, rss.size()), rss.end());
    const long rssLast = rss.empty() ? 0 : rss.back();
    const double music = static_cast<double>(frame) / kRate;

    std::printf("command: %s --songs %d --seconds %g\n", argv[0], songs, seconds);
    std::printf("songs started %zu of %d, onsets heard %zu; %.0f s of mix (%.2f h) in %.1f s\n",
                tracks.size(), songs, onsets.size(), music, music / 3600, wall);
    std::printf("worst transition: song %d, %+.3f ms from its mix point\n", worstSong, worstMs);
    std::printf(
        "resident memory: %ld kB at song 10, at most %ld kB after, %ld kB at the last song\n",
        rssAfterTen, rssMax, rssLast);
    const int fdsAfter = entriesIn("/proc/self/fd"), threadsAfter = entriesIn("/proc/self/task");
    std::printf("file descriptors %d -> %d, threads %d -> %d (the engine still open)\n", fdsBefore,
                fdsAfter, threadsBefore, threadsAfter);
    const bool ok = static_cast<int>(tracks.size()) == songs && onsets.size() == tracks.size() &&
                    std::abs(worstMs) <= 5 && rssMax - rssAfterTen <= 4096;
    std::printf("%s\n", ok ? "ok" : "FAILED");
    return ok ? 0 : 1;
}
