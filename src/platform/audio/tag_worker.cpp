/*
 * Hands paths from request to one background thread, which gets their tags through the cache and
 * puts them in known_ for result to pick up. One mutex guards the queue, the map, the flags and
 * the count. The destructor drops what is still queued but waits for the song being read.
 */
#include "platform/audio/tag_worker.h"

#include "platform/background_thread.h"

namespace platform::audio {

TagWorker::TagWorker(TagCache cache) : cache_(std::move(cache)) {}

TagWorker::~TagWorker() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void TagWorker::request(const QString& path) {
    if (path.isEmpty()) return;
    {
        std::lock_guard lock(mutex_);
        // Finished songs stay in the map too, so a path is read at most once in this object's
        // life.
        if (known_.contains(path)) return;
        known_.insert(path, std::nullopt);
        queue_.push_back(path);
        if (!thread_.joinable()) thread_ = startBackgroundThread("tags", [this] { run(); });
    }
    wake_.notify_one();
}

std::optional<SongTags> TagWorker::result(const QString& path) const {
    std::lock_guard lock(mutex_);
    // A path never asked for gives the same empty optional as one still queued.
    return known_.value(path);
}

void TagWorker::waitIdle() const {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return quit_ || (queue_.empty() && !busy_); });
}

int TagWorker::readCount() const {
    std::lock_guard lock(mutex_);
    return read_;
}

void TagWorker::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return quit_ || !queue_.empty(); });
        if (quit_) break;
        const QString path = queue_.front();
        queue_.pop_front();
        busy_ = true;
        // Released while the file is read, so request and result need not wait for it. busy_ keeps
        // waitIdle waiting meanwhile, though the queue may already be empty.
        lock.unlock();

        bool read = false;
        const std::optional<FileStamp> stamp = stampOf(path);
        SongTags tags = stamp ? cache_.loadOrRead(*stamp, &read) : SongTags{};

        lock.lock();
        known_.insert(path, std::move(tags));
        if (read) ++read_;
        busy_ = false;
        if (queue_.empty()) idle_.notify_all();
    }
    // On quitting the queue may not be empty, so waiters are woken here to see quit_.
    idle_.notify_all();
}

}  // namespace platform::audio
