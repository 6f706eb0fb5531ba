/*
 * Runs song analyses on one thread of its own, fed by a queue of paths. request() adds a path and
 * wakes the thread; run() takes it, works with the mutex released and files the outcome in
 * entries_, where result() finds it. The mutex guards the queue, the entries and the busy and quit
 * flags, while cancel_ and decoded_ are atomic because they are used outside it.
 */
#include "platform/audio/analysis_worker.h"

#include <QFile>

#include "platform/background_thread.h"

namespace platform::audio {

AnalysisWorker::AnalysisWorker(AnalysisCache cache, AnalysisOptions options)
    : cache_(std::move(cache)), options_(options) {
    // Started in the body, when the members run() uses are constructed.
    thread_ = startBackgroundThread("analysis", [this] { run(); });
}

AnalysisWorker::~AnalysisWorker() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        // Passed to the analysis in progress, so that join() need not wait for a whole song; songs
        // still queued are dropped.
        cancel_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void AnalysisWorker::request(const QString& path) {
    if (path.isEmpty()) return;
    {
        std::lock_guard lock(mutex_);
        Entry& e = entries_[path];
        if (e.queued) return;
        // Stays set until the outcome is filed, so asking again during the analysis adds nothing.
        e.queued = true;
        queue_.push_back(path);
    }
    wake_.notify_one();
}

std::optional<SongAnalysis> AnalysisWorker::result(const QString& path) const {
    std::lock_guard lock(mutex_);
    const auto it = entries_.constFind(path);
    if (it == entries_.constEnd() || !it->done) return std::nullopt;
    return it->analysis;
}

void AnalysisWorker::waitIdle() const {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return quit_ || (queue_.empty() && !busy_); });
}

void AnalysisWorker::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return quit_ || !queue_.empty(); });
        if (quit_) break;
        const QString path = queue_.front();
        queue_.pop_front();
        busy_ = true;

        // Copied while locked, because request() may change entries_ once the mutex is released.
        std::optional<FileStamp> known;
        std::optional<SongAnalysis> analysis;
        if (const auto it = entries_.constFind(path); it != entries_.constEnd() && it->done) {
            known = it->stamp;
            analysis = it->analysis;
        }
        lock.unlock();

        // A song asked for again is measured again only when its file changed.
        const std::optional<FileStamp> stamp = stampOf(path);
        const bool unchanged = stamp && known && *stamp == *known;
        if (!unchanged) {
            bool measured = false;
            analysis =
                stamp ? cache_.loadOrAnalyse(*stamp, options_, &cancel_, &measured) : std::nullopt;
            if (measured) ++decoded_;
        }

        lock.lock();
        // Looked up afresh: an insertion in the meantime may have moved the hash's entries.
        Entry& e = entries_[path];
        e.stamp = stamp;
        e.analysis = analysis;
        e.done = true;
        e.queued = false;
        busy_ = false;
        if (queue_.empty()) idle_.notify_all();
    }
    idle_.notify_all();
}

}  // namespace platform::audio
