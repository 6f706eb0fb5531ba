// The command line's song, pre-rolled while Qt starts: which file the command line names, that
// it sounds only once allowed, that the player's first render of that file takes the graph
// over (with what was put on the player's graph before), and that any other file first, or a
// load without a render, stops it.
#include "app/early_song.h"

#include <gtest/gtest.h>

#include "platform/audio/audio_system.h"
#include "tests/fakes/fake_audio_graph.h"
#include "tests/fakes/fake_settings_store.h"

using platform::audio::AudioSystem;
using platform::audio::FadeShape;

namespace {

// A relative path is joined to the given folder and cleaned, so "./music/../music/a.mp3" becomes
// "/home/u/music/a.mp3". A bare file name, a mode alone, "?" and an empty line name no song and
// give an empty string.
TEST(EarlySong, TheFileTheCommandLineNames) {
    const struct {
        const char* commandLine;
        const char* song;
    } cases[] = {
        {"/music/a b.mp3", "/music/a b.mp3"},
        {"music/a.mp3,3", "/home/u/music/a.mp3"},
        {"./music/../music/a.mp3,2", "/home/u/music/a.mp3"},
        {"a.mp3", ""},  // looked for in the restored list
        {"a.mp3,3", ""},
        {"2", ""},
        {"?", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(app::commandLineSong(QString::fromUtf8(c.commandLine), "/home/u"),
                  QString::fromUtf8(c.song))
            << c.commandLine;
}

// With no pattern stored, the ending is matched in any case and hidden files are refused. A stored
// pattern replaces the default: after "*.wav" the mp3 no longer counts. The same store gives both
// answers, so the pattern is read at each call.
TEST(EarlySong, OnlyASongTheListingHoldsStartsEarly) {
    fakes::FakeSettingsStore settings;
    EXPECT_TRUE(app::listedSong("/music/a.MP3", settings));
    EXPECT_TRUE(app::listedSong("/music/a.flac", settings));
    EXPECT_FALSE(app::listedSong("/music/notes.txt", settings));
    EXPECT_FALSE(app::listedSong("/music/.hidden.mp3", settings));
    settings.values[{"Blendwave", "Setting", "pattern"}] = "*.wav";
    EXPECT_FALSE(app::listedSong("/music/a.mp3", settings));
    EXPECT_TRUE(app::listedSong("/music/a.wav", settings));
}

// Passes create() on to the fake factory, whose records the tests then inspect. It keeps only a
// reference, so the factory must outlive it; the capture and tone buffers play no part here and
// are null.
class FakeSystem : public AudioSystem {
  public:
    explicit FakeSystem(fakes::FakeAudioGraphFactory& f) : f_(f) {}
    std::unique_ptr<platform::audio::AudioGraph> create() override { return f_.create(); }
    std::unique_ptr<platform::audio::CaptureBuffer> createCaptureBuffer(
        const platform::audio::PcmFormat&, std::int32_t) override {
        return nullptr;
    }
    std::unique_ptr<platform::audio::ToneBuffer> createToneBuffer(const platform::audio::PcmFormat&,
                                                                  std::int32_t) override {
        return nullptr;
    }
    QString statusMessage() const override { return QStringLiteral("status"); }

  private:
    fakes::FakeAudioGraphFactory& f_;
};

// The order of the members matters: the factory needs the clock, and the initializer of `audio`
// uses the factory, the song and `sound`. The pre-roll happens in that initializer, so graph 0
// already exists when a test body starts.
struct EarlySongGraphs : ::testing::Test {
    platform::VirtualTime time;
    fakes::FakeAudioGraphFactory graphs{time};
    const QString song = QStringLiteral("/music/a.mp3");
    app::EarlySound sound;
    std::unique_ptr<AudioSystem> audio =
        app::withPrerolledSong(std::make_unique<FakeSystem>(graphs), song, &sound);
};

TEST_F(EarlySongGraphs, ThePlayersRenderOfTheSongTakesThePrerolledGraph) {
    ASSERT_EQ(graphs.graphs.size(), 1u);
    EXPECT_EQ(graphs.graphs[0]->file, song);  // rendered before the player asked
    EXPECT_FALSE(graphs.graphs[0]->running);  // silent until allowed
    sound.allow();
    EXPECT_TRUE(graphs.graphs[0]->running);
    EXPECT_EQ(audio->statusMessage(), "status");
    auto deck = audio->create();
    deck->setVolume(-600);
    deck->setTrim(150);
    deck->setFade(FadeShape::PowerIn, 4800, 2.5);
    // Spelled differently from the pre-rolled path on purpose: the two must still be taken as the
    // same file.
    deck->open(QStringLiteral("/music/./a.mp3"));
    deck->run();
    // Graph 0 is the pre-rolled one and graph 1 the one create() made for the deck. The volume,
    // trim and fade set before the open must turn up on graph 0.
    ASSERT_EQ(graphs.graphs.size(), 2u);
    EXPECT_EQ(graphs.graphs[1]->file, "");  // the deck's own graph rendered nothing
    const fakes::GraphRecord& early = *graphs.graphs[0];
    EXPECT_TRUE(early.running);
    EXPECT_FALSE(early.stopped);
    EXPECT_EQ(early.volume, -600);
    EXPECT_EQ(early.trim, 150);
    EXPECT_EQ(early.fade, FadeShape::PowerIn);
    EXPECT_EQ(early.fadeFrame, 4800);
    EXPECT_EQ(early.fadeSeconds, 2.5);
    // Only once: the next render of the same file opens it anew.
    auto next = audio->create();
    next->open(song);
    EXPECT_EQ(graphs.lastFor(song), graphs.graphs.back());
    EXPECT_EQ(graphs.graphs.size(), 3u);
}

// Opening another file gives up the pre-roll for good: when the song is opened later, it runs on
// that deck's own graph, number 2.
TEST_F(EarlySongGraphs, AnotherFileFirstStopsThePrerolledGraph) {
    sound.allow();
    auto deck = audio->create();
    deck->open(QStringLiteral("/music/b.mp3"));
    EXPECT_EQ(graphs.graphs[1]->file, "/music/b.mp3");
    EXPECT_TRUE(graphs.graphs[0]->stopped);
    auto later = audio->create();
    later->open(song);
    later->run();
    ASSERT_EQ(graphs.graphs.size(), 3u);
    EXPECT_TRUE(graphs.graphs[2]->running);
}

// Neither an existing deck nor permission to sound saves the pre-roll; only an open of its file
// does. After the drop, the deck opens the song on its own graph.
TEST_F(EarlySongGraphs, ALoadWithoutARenderStopsIt) {
    auto deck = audio->create();  // made, never rendered into
    sound.allow();
    app::dropUntakenSong(*audio);
    EXPECT_TRUE(graphs.graphs[0]->stopped);
    deck->open(song);  // too late to take it
    EXPECT_EQ(graphs.graphs[1]->file, song);
}

// The permission is remembered in EarlySound, so allow() and the pre-roll may come in either
// order.
TEST(EarlySong, AllowedBeforeThePrerollItSoundsWhenPrerolled) {
    platform::VirtualTime time;
    fakes::FakeAudioGraphFactory graphs{time};
    app::EarlySound sound;
    sound.allow();
    auto audio = app::withPrerolledSong(std::make_unique<FakeSystem>(graphs), "/m/a.mp3", &sound);
    ASSERT_EQ(graphs.graphs.size(), 1u);
    EXPECT_TRUE(graphs.graphs[0]->running);
}

TEST(EarlySong, ASongThatDoesNotRenderLeavesTheSystemAsItIs) {
    platform::VirtualTime time;
    fakes::FakeAudioGraphFactory graphs{time};
    graphs.unreadable.insert("/music/gone.mp3");
    auto fake = std::make_unique<FakeSystem>(graphs);
    // The raw pointer is taken before the move empties `fake`. Comparing it with the result shows
    // that the very same system comes back, with no wrapper around it, both for an unreadable song
    // and for an empty name.
    AudioSystem* const original = fake.get();
    EXPECT_EQ(app::withPrerolledSong(std::move(fake), "/music/gone.mp3").get(), original);
    auto none = std::make_unique<FakeSystem>(graphs);
    AudioSystem* const same = none.get();
    EXPECT_EQ(app::withPrerolledSong(std::move(none), QString()).get(), same);
}

}  // namespace
