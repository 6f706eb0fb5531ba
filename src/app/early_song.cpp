#include "app/early_song.h"

#include <QDir>
#include <QFileInfo>

#include "app/main_form.h"
#include "app/startup_timing.h"
#include "library/folder_scan.h"
#include "platform/audio/audio_system.h"

namespace app {

using platform::audio::AudioError;
using platform::audio::AudioGraph;
using platform::audio::AudioSystem;
using platform::audio::FadeShape;

QString commandLineSong(const QString& commandLine, const QString& currentDirectory) {
    const CommandArguments args = parseArguments(splitCommandLine(commandLine));
    // A name without a folder is looked for in the restored list, not in this folder.
    if (!args.file || !args.file->contains(u'/')) return {};
    return QDir::cleanPath(QDir(currentDirectory).absoluteFilePath(*args.file));
}

bool listedSong(const QString& song, const platform::SettingsStore& settings) {
    const QString name = QFileInfo(song).fileName();
    return !name.startsWith(u'.') && library::matchesPattern(name, storedListerPattern(settings));
}

namespace {
// A start that fails here is left to the player, whose own Run meets the failure and says it.
void runEarly(AudioGraph& graph) {
    try {
        graph.run();
        markStartup("song started");
    } catch (const AudioError&) {
    }
}
}  // namespace

void EarlySound::allow() {
    const std::lock_guard lock(m_);
    allowed_ = true;
    if (graph_) runEarly(*graph_);
}

void EarlySound::prerolled(AudioGraph& graph) {
    const std::lock_guard lock(m_);
    graph_ = &graph;
    if (allowed_) runEarly(graph);
}

namespace {

// One pre-rolled graph, waiting for the first RenderFile of any graph of the system.
struct Waiting {
    QString song;
    std::unique_ptr<AudioGraph> graph;
    bool decided = false;  // the first file was rendered: taken or dropped
};

// Forwards to the graph the system made, until its RenderFile takes over the pre-rolled one.
// The volume, fade and trim put before that are put on the pre-rolled graph too.
class HandOverGraph : public AudioGraph {
  public:
    HandOverGraph(std::unique_ptr<AudioGraph> graph, std::shared_ptr<Waiting> waiting)
        : g_(std::move(graph)), waiting_(std::move(waiting)) {}

    void open(const QString& path) override {
        if (waiting_ && !waiting_->decided) {
            waiting_->decided = true;
            std::unique_ptr<AudioGraph> early = std::move(waiting_->graph);
            if (early && QDir::cleanPath(QFileInfo(path).absoluteFilePath()) == waiting_->song) {
                early->setVolume(g_->volume());
                early->setTrim(trim_);
                if (fadeShape_ != FadeShape::None)
                    early->setFade(fadeShape_, fadeStart_, fadeLength_);
                g_ = std::move(early);
                waiting_.reset();
                return;
            }
            if (early) {
                early->stop();
                markStartup("early song not taken");
            }
        }
        waiting_.reset();
        g_->open(path);
    }
    void run() override { g_->run(); }
    void runAt(std::int64_t outputFrame) override { g_->runAt(outputFrame); }
    void runJoined(std::int64_t outputFrame) override { g_->runJoined(outputFrame); }
    std::int64_t outputFrameAt(double seconds) const override { return g_->outputFrameAt(seconds); }
    void pause() override { g_->pause(); }
    void stop() override { g_->stop(); }
    double duration() const override { return g_->duration(); }
    double position() const override { return g_->position(); }
    void seek(double seconds) override { g_->seek(seconds); }
    void setVolume(std::int32_t hundredthsDb) override { g_->setVolume(hundredthsDb); }
    std::int32_t volume() const override { return g_->volume(); }
    void setFade(FadeShape shape, std::int64_t outputFrame, double seconds) override {
        g_->setFade(shape, outputFrame, seconds);
        fadeShape_ = shape, fadeStart_ = outputFrame, fadeLength_ = seconds;
    }
    void setTrim(std::int32_t hundredthsDb) override {
        g_->setTrim(hundredthsDb);
        trim_ = hundredthsDb;
    }
    void setTempo(const platform::audio::TempoPlan& plan) override { g_->setTempo(plan); }
    void setBassFade(const platform::audio::BassFade& fade) override { g_->setBassFade(fade); }

  private:
    std::unique_ptr<AudioGraph> g_;
    std::shared_ptr<Waiting> waiting_;  // null once this graph rendered a file
    FadeShape fadeShape_ = FadeShape::None;
    std::int64_t fadeStart_ = 0;
    double fadeLength_ = 0;
    std::int32_t trim_ = 0;
};

class PrerolledSystem : public AudioSystem {
  public:
    PrerolledSystem(std::unique_ptr<AudioSystem> audio, std::shared_ptr<Waiting> waiting)
        : audio_(std::move(audio)), waiting_(std::move(waiting)) {}

    std::unique_ptr<AudioGraph> create() override {
        if (waiting_->decided) return audio_->create();
        return std::make_unique<HandOverGraph>(audio_->create(), waiting_);
    }
    std::unique_ptr<platform::audio::CaptureBuffer> createCaptureBuffer(
        const platform::audio::PcmFormat& format, std::int32_t bytes) override {
        return audio_->createCaptureBuffer(format, bytes);
    }
    std::unique_ptr<platform::audio::ToneBuffer> createToneBuffer(
        const platform::audio::PcmFormat& format, std::int32_t bytes) override {
        return audio_->createToneBuffer(format, bytes);
    }
    QString statusMessage() const override { return audio_->statusMessage(); }
    void prepareCapture() override { audio_->prepareCapture(); }
    void waitForDecoderOf(const QString& path) override { audio_->waitForDecoderOf(path); }

    void dropUntaken() {
        if (waiting_->decided) return;
        waiting_->decided = true;
        if (!waiting_->graph) return;
        waiting_->graph->stop();
        waiting_->graph.reset();
        markStartup("early song not taken");
    }

  private:
    std::unique_ptr<AudioSystem> audio_;
    std::shared_ptr<Waiting> waiting_;
};

}  // namespace

std::unique_ptr<AudioSystem> withPrerolledSong(std::unique_ptr<AudioSystem> audio,
                                               const QString& song, EarlySound* sound) {
    if (song.isEmpty() || !audio) return audio;
    auto waiting = std::make_shared<Waiting>();
    waiting->song = song;
    try {
        waiting->graph = audio->create();
        waiting->graph->open(song);
    } catch (const AudioError&) {
        return audio;  // the player meets the same failure, and says it, when it renders
    }
    // Its decode starts with the render; its sound waits until it can decode.
    audio->waitForDecoderOf(song);
    if (sound) sound->prerolled(*waiting->graph);
    return std::make_unique<PrerolledSystem>(std::move(audio), std::move(waiting));
}

void dropUntakenSong(AudioSystem& audio) {
    if (auto* prerolled = dynamic_cast<PrerolledSystem*>(&audio)) prerolled->dropUntaken();
}

}  // namespace app
