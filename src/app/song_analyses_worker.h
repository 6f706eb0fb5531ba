#pragma once
// The player's analyses from the background worker, which starts the first time a song is asked
// for (so a player with the smart mix and the loudness match off never runs it).
#include <memory>
#include <utility>

#include "platform/audio/analysis_worker.h"
#include "player/song_analyses.h"

namespace app {

class WorkerAnalyses : public player::SongAnalyses {
  public:
    explicit WorkerAnalyses(platform::audio::AnalysisCache cache = platform::audio::AnalysisCache())
        : cache_(std::move(cache)) {}
    void request(const QString& path) override {
        if (!worker_) worker_ = std::make_unique<platform::audio::AnalysisWorker>(cache_);
        worker_->request(path);
    }
    std::optional<platform::audio::SongAnalysis> result(const QString& path) const override {
        return worker_ ? worker_->result(path) : std::nullopt;
    }

    // Until every song asked for is analysed (tests; never the user interface).
    void waitIdle() const {
        if (worker_) worker_->waitIdle();
    }

  private:
    platform::audio::AnalysisCache cache_;
    std::unique_ptr<platform::audio::AnalysisWorker> worker_;
};

}  // namespace app
