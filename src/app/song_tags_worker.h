#pragma once
// The player's tags from the program's tag worker, which MPRIS and the notifications read too.
#include "platform/audio/tag_worker.h"
#include "player/song_tags_source.h"

namespace app {

class WorkerTags : public player::SongTagsSource {
  public:
    explicit WorkerTags(platform::audio::TagWorker& worker) : worker_(worker) {}
    void request(const QString& path) override { worker_.request(path); }
    std::optional<platform::audio::SongTags> result(const QString& path) const override {
        return worker_.result(path);
    }

  private:
    platform::audio::TagWorker& worker_;
};

}  // namespace app
