#include "render/offline_session.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <set>

#include "library/file_list.h"
#include "platform/audio/analysis_worker.h"
#include "platform/audio/audio_graph.h"
#include "platform/audio/manual_engine.h"
#include "platform/audio/song_tags.h"
#include "platform/dialogs.h"
#include "platform/virtual_timers.h"
#include "player/player.h"
#include "player/song_analyses.h"
#include "player/song_tags_source.h"

namespace render {

namespace audio = platform::audio;

namespace {

// The main timer's interval, as the program runs it.
constexpr int kTickMs = 100;

// Message boxes become lines for the caller; questions are answered No, file dialogs cancelled.
class EventDialogs : public platform::Dialogs {
  public:
    explicit EventDialogs(const SessionEvents& e) : e_(e) {}
    void message(const QString& text, const QString&, platform::MessageIcon) override {
        if (e_.message) e_.message(text);
    }
    bool askYesNo(const QString&, const QString&, bool) override { return false; }
    std::optional<QString> openFile(const QString&, const QString&, const QString&,
                                    const QString&) override {
        return std::nullopt;
    }
    std::optional<QString> saveFile(const QString&, const QString&, const QString&,
                                    const QString&) override {
        return std::nullopt;
    }

  private:
    const SessionEvents& e_;
};

}  // namespace

// Offline, a song is analysed the moment it is asked for, so a render comes out the same every
// time; the cache spares the work on the next render. The worker's own sequence (the cache, then
// the analysis), waited for.
class AnalysedNow : public player::SongAnalyses {
  public:
    void request(const QString& path) override {
        worker_.request(path);
        worker_.waitIdle();
    }
    std::optional<audio::SongAnalysis> result(const QString& path) const override {
        return worker_.result(path);
    }

  private:
    audio::AnalysisWorker worker_;
};

// The same for tags: read when asked for, kept for the render (without the covers).
class TagsReadNow : public player::SongTagsSource {
  public:
    void request(const QString& path) override {
        if (known_.contains(path)) return;
        audio::SongTags tags = audio::readSongTags(path).value_or(audio::SongTags{});
        tags.cover.clear();
        known_.insert(path, std::move(tags));
    }
    std::optional<audio::SongTags> result(const QString& path) const override {
        const auto it = known_.constFind(path);
        if (it == known_.cend()) return std::nullopt;
        return *it;
    }

  private:
    QHash<QString, audio::SongTags> known_;
};

class OfflineSession::Impl {
  public:
    Impl(library::FileList& list, audio::ManualEngine& engine, platform::Random& random,
         const MixSettings& settings, SessionEvents events)
        : list_(list),
          engine_(engine),
          settings_(settings),
          events_(std::move(events)),
          dialogs_(events_),
          graphs_(*this),
          player_(list, graphs_, random, dialogs_, time_) {
        player_.setSongAnalyses(&analyses_);
        player_.setSongTags(&tags_);
    }

    std::vector<CueTrack> run(const Output& out);
    std::int64_t rendered() const { return rendered_; }

  private:
    class WatchedGraph;

    // Wraps the engine's graphs so the session sees each start, each failure and what sounds.
    class WatchedGraphs : public audio::AudioGraphFactory {
      public:
        explicit WatchedGraphs(Impl& s) : s_(s) {}
        std::unique_ptr<audio::AudioGraph> create() override;

      private:
        Impl& s_;
    };

    class WatchedGraph : public audio::AudioGraph {
      public:
        WatchedGraph(Impl& s, std::unique_ptr<audio::AudioGraph> g) : s_(s), g_(std::move(g)) {
            s_.live_.insert(this);
        }
        ~WatchedGraph() override { s_.live_.erase(this); }
        void open(const QString& path) override {
            try {
                g_->open(path);
            } catch (const audio::AudioError& e) {
                s_.unplayable(path, QString::fromUtf8(e.what()));
                throw;
            }
            path_ = path;
            tempo_ = {};
            fresh_ = true;
            heardAt_.reset();
            listed_ = false;
            from_ = 0;
        }
        void run() override {
            if (!starting()) return;
            g_->run();
            running_ = true;
        }
        void runAt(std::int64_t outputFrame) override {
            if (!starting()) return;
            g_->runAt(outputFrame);
            running_ = true;
        }
        void runJoined(std::int64_t outputFrame) override {
            if (!starting()) return;
            g_->runJoined(outputFrame);
            running_ = true;
        }
        std::int64_t outputFrameAt(double seconds) const override {
            return g_->outputFrameAt(seconds);
        }
        void pause() override {
            g_->pause();
            running_ = false;
        }
        void stop() override {
            g_->stop();
            running_ = false;
        }
        double duration() const override { return g_->duration(); }
        double position() const override { return g_->position(); }
        // A seek once it has sounded (the mix on the music skipping the leading silence of a
        // song that began before its analysis came) leaves it heard from where it began; a
        // seek before that is a start from inside the file.
        void seek(double s) override {
            noteHeard();
            g_->seek(s);
            if (!heardAt_) from_ = s;
        }
        void setVolume(std::int32_t v) override { g_->setVolume(v); }
        void setFade(audio::FadeShape shape, std::int64_t outputFrame, double seconds) override {
            g_->setFade(shape, outputFrame, seconds);
        }
        void setTrim(std::int32_t hundredthsDb) override { g_->setTrim(hundredthsDb); }
        void setTempo(const audio::TempoPlan& plan) override {
            g_->setTempo(plan);
            tempo_ = plan;
        }
        void setBassFade(const audio::BassFade& fade) override { g_->setBassFade(fade); }
        std::int32_t volume() const override { return g_->volume(); }

        bool sounding() const { return running_ && g_->position() < g_->duration(); }
        const QString& path() const { return path_; }
        // The first time it is found to have sounded, the frame where it began to be heard.
        std::optional<std::int64_t> firstHeard() {
            if (listed_) return std::nullopt;
            noteHeard();
            listed_ = heardAt_.has_value();
            return heardAt_;
        }

      private:
        // Once it has played from `from_`: the frames rendered less those it played.
        void noteHeard() {
            if (heardAt_ || !running_) return;
            const double pos = g_->position();
            if (!(pos > from_)) return;
            heardAt_ = s_.rendered_ - std::llround(audio::tempoOutputSeconds(tempo_, from_, pos) *
                                                   s_.engine_.sampleRate());
        }

        // False when the song is left out (the loop came round).
        bool starting() {
            if (!fresh_) return true;
            fresh_ = false;
            return s_.songStarting(*this);
        }

        Impl& s_;
        std::unique_ptr<audio::AudioGraph> g_;
        QString path_;
        bool fresh_ = false;
        bool running_ = false;
        std::optional<std::int64_t> heardAt_;  // the frame it began to be heard on
        bool listed_ = false;                  // heardAt_ handed to the cue sheet
        double from_ = 0;                      // the position it started from
        audio::TempoPlan tempo_;               // what it plays to from there
    };

    bool songStarting(WatchedGraph& g);
    void unplayable(const QString& path, const QString& reason);
    void renderUpTo(double nowMs);
    void noteSongsHeard();
    bool anythingSounds() const;

    library::FileList& list_;
    audio::ManualEngine& engine_;
    const MixSettings settings_;
    const SessionEvents events_;
    EventDialogs dialogs_;
    platform::VirtualTime time_;
    WatchedGraphs graphs_;
    std::set<WatchedGraph*> live_;
    AnalysedNow analyses_;
    TagsReadNow tags_;
    player::Player player_;

    const Output* out_ = nullptr;
    std::exception_ptr outputFailure_;
    std::vector<float> buffer_;
    std::int64_t rendered_ = 0;
    std::vector<CueTrack> tracks_;
    std::set<QString> heardFiles_, reported_;
    bool loopCameRound_ = false;
};

std::unique_ptr<audio::AudioGraph> OfflineSession::Impl::WatchedGraphs::create() {
    return std::make_unique<WatchedGraph>(s_, s_.engine_.create());
}

// A start (or a start scheduled ahead of the mix point) of a freshly rendered song.
bool OfflineSession::Impl::songStarting(WatchedGraph& g) {
    if (settings_.loop && (loopCameRound_ || heardFiles_.count(g.path()))) {
        loopCameRound_ = true;
        return false;
    }
    return true;
}

void OfflineSession::Impl::unplayable(const QString& path, const QString& reason) {
    // The player may try a file twice (ahead of the mix point, then at it): said once.
    if (!reported_.insert(path).second) return;
    if (events_.unplayable) events_.unplayable(path, reason);
}

void OfflineSession::Impl::renderUpTo(double nowMs) {
    if (outputFailure_) return;
    const auto rate = static_cast<std::int64_t>(engine_.sampleRate());
    const std::int64_t target = std::llround(nowMs * static_cast<double>(rate) / 1000.0);
    try {
        while (rendered_ < target) {
            const auto n = static_cast<std::size_t>(
                std::min<std::int64_t>(target - rendered_, static_cast<std::int64_t>(rate)));
            buffer_.assign(2 * n, 0.0f);
            engine_.render(buffer_.data(), n);
            (*out_)(buffer_.data(), n);
            rendered_ += static_cast<std::int64_t>(n);
        }
    } catch (...) {
        // Kept for the run loop: this is called from inside virtual time's advance.
        outputFailure_ = std::current_exception();
    }
}

// Songs are listed as they are first heard, at the frame the engine played their first frame:
// wherever a start was scheduled, and without those cancelled before they sounded.
void OfflineSession::Impl::noteSongsHeard() {
    std::vector<std::pair<std::int64_t, WatchedGraph*>> now;
    for (WatchedGraph* g : live_)
        if (auto frame = g->firstHeard()) now.emplace_back(*frame, g);
    std::sort(now.begin(), now.end());
    for (const auto& [frame, g] : now) {
        heardFiles_.insert(g->path());
        tracks_.push_back(
            CueTrack{library::titleOf(QFileInfo(g->path()).fileName()), g->path(), frame});
        tags_.request(g->path());
        if (const auto tags = tags_.result(g->path())) {
            if (!tags->title.isEmpty()) tracks_.back().title = tags->title;
            tracks_.back().performer = tags->artists.join(QStringLiteral(", "));
        }
        if (events_.songStarted) events_.songStarted(tracks_.back());
    }
}

bool OfflineSession::Impl::anythingSounds() const {
    for (const WatchedGraph* g : live_)
        if (g->sounding()) return true;
    return false;
}

std::vector<CueTrack> OfflineSession::Impl::run(const Output& out) {
    out_ = &out;
    time_.onAdvance([this](double now) { renderUpTo(now); });

    // As start-up leaves the player: slider from 1, the mix settings, the mode and loop chosen;
    // then the first song is chosen by the mode, as start-up does in Auto next and Random.
    player_.restoreDisplayDefaults();
    player_.setMix(settings_.mixStart, settings_.mixLength);
    player_.setMixOptions(settings_.music);
    player_.selectMode(settings_.order == Order::random ? player::PlayMode::Random
                                                        : player::PlayMode::AutoNext);
    if (settings_.loop) player_.setLoop(true);
    list_.clearPlayedFlags();
    list_.setListIndex(-1);
    player_.startNextSong();

    auto timer = time_.periodic(kTickMs, [this] { player_.tick(); });
    for (;;) {
        time_.advance(kTickMs);
        if (outputFailure_) std::rethrow_exception(outputFailure_);
        noteSongsHeard();
        if (events_.progress) events_.progress(rendered_);
        if (events_.stopRequested && events_.stopRequested()) throw Interrupted();
        if (!anythingSounds()) break;
    }
    return tracks_;
}

OfflineSession::OfflineSession(library::FileList& list, audio::ManualEngine& engine,
                               platform::Random& random, const MixSettings& settings,
                               SessionEvents events)
    : impl_(std::make_unique<Impl>(list, engine, random, settings, std::move(events))) {}

OfflineSession::~OfflineSession() = default;

std::vector<CueTrack> OfflineSession::run(const Output& out) {
    return impl_->run(out);
}

std::int64_t OfflineSession::framesRendered() const {
    return impl_->rendered();
}

}  // namespace render
