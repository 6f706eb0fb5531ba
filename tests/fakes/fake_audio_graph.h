#pragma once
// AudioGraph fake: scripted durations and failures; a running graph's position follows
// virtual time. Every graph created is kept (as a shared record) so a test can ask what
// each deck did after the player has discarded it.
#include <QHash>
#include <QSet>
#include <QString>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/audio/audio_graph.h"
#include "platform/virtual_timers.h"

namespace fakes {

struct GraphRecord {
    QString file;  // rendered file, empty while the graph is empty
    bool running = false;
    bool stopped = false;
    double duration = 0;
    double startedAtMs = 0;      // virtual time when it last ran (or is to start, by RunAt)
    double positionAtStart = 0;  // position when it last ran or paused
    std::int32_t volume = 0;
    std::vector<std::int32_t> volumes;  // every volume put, in order
    int runs = 0, pauses = 0;
    std::int64_t scheduledFrame = -1;  // the frame of the last RunAt; -1 for a plain Run
    std::int32_t trim = 0;
    platform::audio::FadeShape fade = platform::audio::FadeShape::None;
    std::int64_t fadeFrame = 0;
    double fadeSeconds = 0;
    platform::audio::TempoPlan tempo;  // the plan put, dropped by a new file or a seek after a run
    double tempoFrom = 0;              // the position the plan starts from
    std::vector<platform::audio::TempoPlan> tempos;  // every plan put, in order
    platform::audio::BassFade bassFade;
    std::vector<platform::audio::BassFade> bassFades;  // every bass fade put, in order
};

class FakeAudioGraphFactory;

class FakeAudioGraph : public platform::audio::AudioGraph {
  public:
    FakeAudioGraph(FakeAudioGraphFactory& f, std::shared_ptr<GraphRecord> r)
        : f_(f), r_(std::move(r)) {}
    void open(const QString& path) override;
    void run() override;
    void runAt(std::int64_t outputFrame) override;
    std::int64_t outputFrameAt(double seconds) const override;
    void pause() override;
    void stop() override;
    double duration() const override;
    double position() const override;
    void seek(double s) override;
    void setVolume(std::int32_t v) override;
    std::int32_t volume() const override;
    void setFade(platform::audio::FadeShape shape, std::int64_t frame, double seconds) override {
        r_->fade = shape;
        r_->fadeFrame = frame;
        r_->fadeSeconds = seconds;
    }
    void setTrim(std::int32_t v) override {
        if (v < -platform::audio::kTrimLimit || v > platform::audio::kTrimLimit)
            throw platform::audio::AudioError("trim out of range");
        r_->trim = v;
    }
    void setTempo(const platform::audio::TempoPlan& plan) override;
    void setBassFade(const platform::audio::BassFade& fade) override {
        r_->bassFade = fade;
        r_->bassFades.push_back(fade);
    }

  private:
    FakeAudioGraphFactory& f_;
    std::shared_ptr<GraphRecord> r_;
};

class FakeAudioGraphFactory : public platform::audio::AudioGraphFactory {
  public:
    explicit FakeAudioGraphFactory(platform::VirtualTime& t) : time(t) {}
    std::unique_ptr<platform::audio::AudioGraph> create() override {
        auto r = std::make_shared<GraphRecord>();
        graphs.push_back(r);
        return std::make_unique<FakeAudioGraph>(*this, r);
    }
    // The newest graph that rendered `file`, or null.
    std::shared_ptr<GraphRecord> lastFor(const QString& file) const {
        // Searches from the back, since the same file may have been rendered by several graphs in
        // turn.
        for (auto it = graphs.rbegin(); it != graphs.rend(); ++it)
            if ((*it)->file == file) return *it;
        return nullptr;
    }
    std::vector<std::shared_ptr<GraphRecord>> runningGraphs() const {
        std::vector<std::shared_ptr<GraphRecord>> out;
        // Lists graphs in order of creation. One that waits for its RunAt frame or has played past
        // its end still counts, because only Pause and Stop clear `running`.
        for (auto& g : graphs)
            if (g->running) out.push_back(g);
        return out;
    }

    // The fake output clock: virtual time at 48 kHz.
    static constexpr std::int64_t kFramesPerMs = 48;
    std::int64_t outputFrame() const {
        // Whole milliseconds only: the fraction is cut before multiplying, so 10.9 ms gives frame
        // 480.
        return static_cast<std::int64_t>(time.nowMs()) * kFramesPerMs;
    }

    platform::VirtualTime& time;
    QHash<QString, double> durations;  // by full path; others get `defaultDuration`
    double defaultDuration = 180.0;
    QSet<QString> unreadable;  // RenderFile throws for these
    bool failVolume = false;   // setVolume throws
    std::vector<std::shared_ptr<GraphRecord>> graphs;
};

inline void FakeAudioGraph::open(const QString& path) {
    if (f_.unreadable.contains(path) || path.isEmpty())
        throw platform::audio::AudioError("cannot render " + path.toStdString());
    r_->file = path;
    r_->duration = f_.durations.value(path, f_.defaultDuration);
    r_->tempo = {};
}
inline void FakeAudioGraph::run() {
    if (r_->file.isEmpty()) throw platform::audio::AudioError("nothing rendered");
    if (!r_->running) {
        r_->running = true;
        r_->startedAtMs = f_.time.nowMs();
    }
    r_->scheduledFrame = -1;
    ++r_->runs;
}
inline void FakeAudioGraph::runAt(std::int64_t outputFrame) {
    if (r_->file.isEmpty()) throw platform::audio::AudioError("nothing rendered");
    r_->positionAtStart = position();
    r_->running = true;
    r_->startedAtMs = std::max(f_.time.nowMs(), double(outputFrame) / f_.kFramesPerMs);
    r_->scheduledFrame = outputFrame;
    ++r_->runs;
}
inline std::int64_t FakeAudioGraph::outputFrameAt(double seconds) const {
    if (!r_->running) throw platform::audio::AudioError("not playing");
    const double heard =
        platform::audio::tempoOutputSeconds(r_->tempo, r_->positionAtStart, seconds);
    return std::llround((r_->startedAtMs + heard * 1000.0) * f_.kFramesPerMs);
}
inline void FakeAudioGraph::setTempo(const platform::audio::TempoPlan& plan) {
    if (r_->file.isEmpty()) throw platform::audio::AudioError("nothing rendered");
    r_->tempo = plan;
    r_->tempoFrom = position();
    r_->tempos.push_back(plan);
}
inline void FakeAudioGraph::pause() {
    r_->positionAtStart = position();
    r_->running = false;
    ++r_->pauses;
}
inline void FakeAudioGraph::stop() {
    r_->positionAtStart = position();
    r_->running = false;
    r_->stopped = true;
}
inline double FakeAudioGraph::duration() const {
    if (r_->file.isEmpty()) throw platform::audio::AudioError("nothing rendered");
    return r_->duration;
}
inline double FakeAudioGraph::position() const {
    double p = r_->positionAtStart;
    if (r_->running)
        p = platform::audio::tempoFileSeconds(
            r_->tempo, p, std::max(0.0, f_.time.nowMs() - r_->startedAtMs) / 1000.0);
    return r_->file.isEmpty() ? 0.0 : std::min(p, r_->duration);
}
inline void FakeAudioGraph::seek(double s) {
    if (r_->file.isEmpty()) throw platform::audio::AudioError("nothing rendered");
    r_->positionAtStart = s;
    r_->startedAtMs = f_.time.nowMs();
    if (r_->runs > 0) r_->tempo = {};
}
inline void FakeAudioGraph::setVolume(std::int32_t v) {
    if (f_.failVolume || v < platform::audio::kVolumeSilent || v > platform::audio::kVolumeFull)
        throw platform::audio::AudioError("volume out of range");
    r_->volume = v;
    r_->volumes.push_back(v);
}
inline std::int32_t FakeAudioGraph::volume() const {
    return r_->volume;
}

}  // namespace fakes
