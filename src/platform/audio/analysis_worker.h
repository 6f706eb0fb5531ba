#pragma once
// Analyses songs on one background thread, the cache first. The player asks for a song as soon
// as it knows it will play (the current song, the next candidate) and reads the result on a
// later tick; asking and reading never wait for a file or a decoder.
#include <QHash>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/audio/analysis_cache.h"
#include "platform/audio/song_analysis.h"

namespace platform::audio {

class AnalysisWorker {
  public:
    explicit AnalysisWorker(AnalysisCache cache = AnalysisCache(), AnalysisOptions options = {});
    ~AnalysisWorker();
    AnalysisWorker(const AnalysisWorker&) = delete;
    AnalysisWorker& operator=(const AnalysisWorker&) = delete;

    // Queues the song unless it is known or queued already. Returns at once.
    void request(const QString& path);
    // The analysis of the song when it is ready; nothing while it is not (or it failed).
    std::optional<SongAnalysis> result(const QString& path) const;
    // Waits until the queue is empty (tests and the offline render, never the user interface).
    void waitIdle() const;

    // Songs decoded, as opposed to read from the cache.
    int decodedCount() const { return decoded_.load(); }

  private:
    void run();

    struct Entry {
        std::optional<FileStamp> stamp;
        std::optional<SongAnalysis> analysis;
        bool done = false;    // analysed (or found not analysable) at least once
        bool queued = false;  // waiting for the thread
    };

    const AnalysisCache cache_;
    const AnalysisOptions options_;
    mutable std::mutex mutex_;
    mutable std::condition_variable wake_, idle_;
    std::deque<QString> queue_;
    QHash<QString, Entry> entries_;
    bool busy_ = false, quit_ = false;
    std::atomic<bool> cancel_{false};
    std::atomic<int> decoded_{0};
    std::thread thread_;
};

}  // namespace platform::audio
