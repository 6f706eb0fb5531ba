#pragma once
// Analyses kept between runs: one small text file per song in $XDG_CACHE_HOME/blendwave/analysis
// (default ~/.cache/blendwave/analysis), valid while the song's path, size and modification time
// are the ones it was made from. Written atomically; a damaged, foreign or stale file is ignored.
#include <QString>
#include <atomic>
#include <cstdint>
#include <optional>

#include "platform/audio/song_analysis.h"

namespace platform::audio {

// What identifies one version of a file.
struct FileStamp {
    QString path;  // absolute
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    bool operator==(const FileStamp&) const = default;
};

// The stamp of a regular file; nothing for anything else or a file that cannot be read.
std::optional<FileStamp> stampOf(const QString& path);

// The analysis an entry's bytes hold for `stamp`; nothing when they are not a whole, sane entry
// for that very file.
std::optional<SongAnalysis> readAnalysisEntry(const QByteArray& bytes, const FileStamp& stamp);

class AnalysisCache {
  public:
    // `folder` empty: the default folder above.
    explicit AnalysisCache(QString folder = {});

    std::optional<SongAnalysis> load(const FileStamp& stamp) const;
    // False when it could not be written (the analysis is then simply made again next time):
    // also when the folder is a symbolic link, is another user's or others may write in it, or
    // the entry's name is taken by anything but a regular file. The old entry stays whole when
    // the disk fills.
    bool store(const FileStamp& stamp, const SongAnalysis& analysis) const;

    // The song's analysis from here, or measured now and stored; nothing when the file cannot
    // be analysed (or the measuring was cancelled). `measured` tells whether it was decoded.
    std::optional<SongAnalysis> loadOrAnalyse(const FileStamp& stamp,
                                              const AnalysisOptions& options = {},
                                              const std::atomic<bool>* cancel = nullptr,
                                              bool* measured = nullptr) const;

    const QString& folder() const { return folder_; }
    QString fileFor(const QString& path) const;

  private:
    QString folder_;
};

}  // namespace platform::audio
