#pragma once
// Song analyses a test hands out: each path's result shows once the test marks it ready.
#include <QHash>
#include <QSet>
#include <QStringList>

#include "player/song_analyses.h"

namespace fakes {

class FakeSongAnalyses : public player::SongAnalyses {
  public:
    void request(const QString& path) override { requested << path; }
    std::optional<platform::audio::SongAnalysis> result(const QString& path) const override {
        if (!ready.contains(path) || !known.contains(path)) return std::nullopt;
        return known.value(path);
    }
    // A song whose sound lies in [start, end) of the file, at `lufs`.
    void add(const QString& path, double start, double end, double duration, double lufs = -18,
             bool isReady = true) {
        platform::audio::SongAnalysis a;
        a.audibleStartSeconds = start;
        a.audibleEndSeconds = end;
        a.durationSeconds = duration;
        a.silent = false;
        a.loudnessLufs = lufs;
        a.peakDbfs = -6;
        known.insert(path, a);
        if (isReady) ready.insert(path);
    }

    QHash<QString, platform::audio::SongAnalysis> known;
    QSet<QString> ready;
    QStringList requested;
};

}  // namespace fakes
