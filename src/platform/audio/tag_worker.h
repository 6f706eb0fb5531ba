#pragma once
// Reads songs' tags on a background thread of its own, the cache first, so that neither the
// user interface nor the analyses wait for TagLib. Asking and reading return at once.
#include <QHash>
#include <QString>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/audio/tag_cache.h"

namespace platform::audio {

class TagWorker {
  public:
    explicit TagWorker(TagCache cache = TagCache());
    ~TagWorker();
    TagWorker(const TagWorker&) = delete;
    TagWorker& operator=(const TagWorker&) = delete;

    // Queues the song unless its tags are known or queued. The thread starts on the first ask.
    void request(const QString& path);
    // The song's tags once read (empty tags for a file without any, or not a song); nothing
    // until then.
    std::optional<SongTags> result(const QString& path) const;
    // Until the queue is empty (tests and benchmarks, never the user interface).
    void waitIdle() const;
    // Files read, as opposed to found in the cache.
    int readCount() const;

  private:
    void run();

    const TagCache cache_;
    mutable std::mutex mutex_;
    mutable std::condition_variable wake_, idle_;
    std::deque<QString> queue_;
    QHash<QString, std::optional<SongTags>> known_;  // queued: present, without tags yet
    bool busy_ = false, quit_ = false;
    int read_ = 0;
    std::thread thread_;
};

}  // namespace platform::audio
