#pragma once
// A player on fake decks and virtual time, with the main timer ticking every 100 ms.
#include <gtest/gtest.h>

#include <map>
#include <ostream>

#include "library/file_list.h"
#include "platform/virtual_timers.h"
#include "player/player.h"
#include "shell/main_view.h"
#include "tests/fakes/fake_audio_graph.h"
#include "tests/fakes/fake_dialogs.h"
#include "tests/fakes/fake_random.h"
#include "tests/fakes/fake_recording_section.h"
#include "tests/fakes/player_test_access.h"

// Readable QStrings in failure messages.
static inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace playertest {

// Remembers which fake record belongs to which graph, so a test can ask about a deck.
class TrackingFactory : public platform::audio::AudioGraphFactory {
  public:
    explicit TrackingFactory(fakes::FakeAudioGraphFactory& inner) : inner_(inner) {}
    std::unique_ptr<platform::audio::AudioGraph> create() override {
        auto g = inner_.create();
        records_[g.get()] = inner_.graphs.back();
        return g;
    }
    std::shared_ptr<fakes::GraphRecord> of(const player::Deck& d) const {
        return records_.at(d.graph.get());
    }

  private:
    fakes::FakeAudioGraphFactory& inner_;
    std::map<const platform::audio::AudioGraph*, std::shared_ptr<fakes::GraphRecord>> records_;
};

class PlayerTest : public ::testing::Test {
  protected:
    PlayerTest() {
        list.folder = QStringLiteral("/music/");
        p = std::make_unique<player::Player>(list, tracking, random, dialogs, time);
        p->restoreDisplayDefaults();  // the slider's minimum 1, as start-up sets it
        p->setMix(3, 2);
        p->selectMode(player::PlayMode::AutoNext);
        p->resetDeckA();
        p->resetDeckB();
        timer = time.periodic(100, [this] { p->tick(); });
    }

    // n songs "s0.mp3".. of `seconds` each.
    void songs(int n, double seconds = 20) {
        QStringList names;
        for (int i = 0; i < n; ++i) {
            names << QStringLiteral("s%1.mp3").arg(i);
            graphs.durations[path(i)] = seconds;
        }
        list.setEntries(names);
    }
    static QString path(int i) { return QStringLiteral("/music/s%1.mp3").arg(i); }
    void start(int i) {
        list.setListIndex(i);
        p->playSelected();
    }
    void tick(int n = 1) { time.advance(100.0 * n); }
    // What the main window would draw now.
    const shell::MainView& view() {
        view_.update(p->state(), list);
        return view_;
    }
    // The player's state, for arranging one no operation leads to quickly.
    player::PlayerState& raw() { return player::PlayerTestAccess::state(*p); }
    player::Deck& rawCurrent() { return raw().CurrentDeckIsA ? raw().A : raw().B; }
    // The file the current deck plays, empty when it holds none.
    QString playing() const { return tracking.of(p->current())->file; }
    std::shared_ptr<fakes::GraphRecord> deckA() const { return tracking.of(p->state().A); }
    std::shared_ptr<fakes::GraphRecord> deckB() const { return tracking.of(p->state().B); }
    // How many graphs rendered `file`.
    int renders(const QString& file) const {
        int n = 0;
        for (auto& g : graphs.graphs) n += g->file == file;
        return n;
    }

    platform::VirtualTime time;
    fakes::FakeAudioGraphFactory graphs{time};
    TrackingFactory tracking{graphs};
    fakes::FakeRandom random;
    fakes::FakeDialogs dialogs;
    fakes::FakeRecordingSection rec;
    library::FileList list;
    std::unique_ptr<player::Player> p;
    std::unique_ptr<platform::Timer> timer;
    shell::MainView view_;
};

}  // namespace playertest
