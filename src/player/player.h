#pragma once
// The main window's player: two decks with their crossfade, the 100 ms tick, the choice of the
// next song, the transport and play modes, the automatic volume correction. PlayerState holds
// what it decided; the main window's view (shell::MainView) derives what it draws from it, and
// the windows ask for what the user wants through the transport below.
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/audio/audio_graph.h"
#include "player/album.h"
#include "player/buttons.h"
#include "player/play_mode.h"
#include "player/smart_mix.h"
#include "player/song_analyses.h"
#include "player/song_tags_source.h"

namespace platform {
class Clock;
class Dialogs;
class Random;
}  // namespace platform
namespace library {
class FileList;
}

namespace player {

class RecordingSection;

// One deck: its graph (the position and audio facets are the same object) and its state.
struct Deck {
    std::unique_ptr<platform::audio::AudioGraph> graph;
    bool Fading = false;  // fading out: the tick steps its volume down (or its curve runs)
    double PlayPos = 0;   // seconds, read at the last tick
    double Duration = 0;  // seconds, kept across a reset
    // Set by a start or a mode change; only a tick on which the deck is not at its mix point
    // clears it, so each mix point starts the next song once.
    bool MixLatch = false;
    bool Loaded = false;  // holds a rendered file; a fresh graph after a reset does not
    // The mix on the music: the song's audible end when it is known (0: the file's end), and
    // whether its analysis has been applied to this start.
    double MixEnd = 0;
    bool MusicApplied = false;
    // A mix fade on a gain curve: the engine draws it, the deck is reset once it has passed.
    bool CurveFade = false;
    double CurveFadeEnd = 0;  // the deck's position when the curve has ended
    // A mix fade planned on the music begins once the deck has played this far (0: at once).
    double FadeFrom = 0;
    // Started on the frame where the song before it ended (a gapless join): it plays from its
    // first frame, its leading silence kept.
    bool Gapless = false;
};

// The position slider: whole seconds of the current song.
struct Slider {
    std::int64_t min = 0, max = 32767, value = 0, largeChange = 1, smallChange = 1;
    bool enabled = true;
};

// Everything the player holds. Windows and the other parts read it through Player::state();
// only the player's own members write it.
struct PlayerState {
    // ---- deck state ----
    Deck A, B;
    bool CurrentDeckIsA = false;
    std::int16_t BaseVolume = -500;
    float MixStart = 10, MixLength = 3, FadeLength = 3;
    QString CurrentPath;
    int failedStarts = 0;  // in a row; the automatic retries stop at kErrorLimit

    // ---- modes and advance ----
    PlayMode Mode = PlayMode::None;
    // The stored text the mode was last restored from when that text names no mode (Single
    // stays selected); it is stored back as it was read. Empty once a mode is selected.
    std::optional<QString> UnnamedModeText;
    bool LoopOn = false;  // the "loop" box
    bool Paused = false, SuppressAdvance = false, NextRequested = false, AllPlayed = false;
    int NextIndex = 0, RandomIndex = 0;
    bool AnyUnplayed = false;

    // ---- recent-file rule ----
    bool RecentRuleEnabled = false, RecentFilesExist = false;
    int picksSinceRecent = 0;  // random picks since the last recent file
    std::int16_t RecentAfterCount = 5, RecentMaxAgeDays = 30;  // read as the stored whole numbers

    // ---- timer and display ----
    bool ShowElapsed = false;
    float DisplaySeconds = 0, LeadSeconds = 0;
    int ShownListIndex = -1;
    bool SliderArmed = true, SliderDragging = false;

    // ---- the mix on the music ----
    MixOptions Options;

    // ---- volume correction ----
    std::int32_t MeasuredLevel = 0;
    bool TooLoud = false, LoudSeen = false;

    // ---- what the controls follow ----
    Slider positionSlider;
    QString title;  // of the playing song
    // Whether the total playtime the list last counted still belongs to what is selected and
    // counts: the cursor has not moved since, and the loop is off.
    bool playtimeCurrent = true;
    // Whether each transport command is enabled. PlayNext off also holds off a second start
    // while one is under way.
    EnumArray<TransportButton, bool, kTransportButtons> buttonEnabled{
        {true, true, true, true, true, true}};
    bool transportClosed = false;  // the close has begun: no button takes clicks any more
    // Play is on from a start until a stop, Pause from a pause until the song goes on; a lamp
    // shows Held while its button is down, and Off once it is let go.
    EnumArray<TransportButton, LampState, kTransportLamps> transportLamps{};
};

class PlayerTestAccess;

// The state is a private base: the player's members use its fields by name, everyone else
// reads them through state() and changes them only through the operations below.
class Player : private PlayerState {
  public:
    Player(library::FileList& list, platform::audio::AudioGraphFactory& graphs,
           platform::Random& random, platform::Dialogs& dialogs, const platform::Clock& clock);
    ~Player();

    const PlayerState& state() const { return *this; }
    const Deck& current() const { return CurrentDeckIsA ? A : B; }
    library::FileList& list() { return list_; }

    // ---- collaborators, set once the program is wired ----
    // null: no recording section (no capture).
    void setRecordingSection(RecordingSection* section) { recording = section; }
    void setFocusFileList(std::function<void()> f) { focusFileList = std::move(f); }
    // The Refresh and Options buttons are the window's.
    void setRefreshHook(std::function<void()> f) { refreshHook = std::move(f); }
    void setOptionsHook(std::function<void()> f) { optionsHook = std::move(f); }

    // ---- the transport: what the windows, keys, tray, MPRIS, the recorder and the render ask
    // for (transport.cpp, decks.cpp, main_timer.cpp) ----
    // Starts the list's current entry, or the first one when none is current.
    void play();
    // Starts the list's current entry; does nothing while a start is under way.
    void playSelected();
    // The next song at once, as the mode chooses it; a pause ends.
    void playNext();
    // Pauses the current deck, or resumes it where it was.
    void togglePause();
    // Both decks stop, no song follows, and a recording being written is finished.
    void stop();
    // The current deck plays from `seconds` (whole seconds, kept inside the slider's range);
    // refused right after a start or a mode change.
    void seek(std::int64_t seconds);
    // Selects the mode; None changes nothing.
    void selectMode(PlayMode mode);
    // Sets the "loop" box; the total playtime shows only while it is off.
    void setLoop(bool on);
    // The 100 ms beat: counts, lamps, volume correction, fades, time display, mix point, slider.
    void tick();
    // A button of the main window clicked.
    void press(TransportButton button);
    void press(ModeButton button);
    // A transport button held down, then let go: its lamp shows red while it is down.
    void hold(TransportButton button);
    void release(TransportButton button);
    // The slider's thumb is being dragged, now at `seconds`: the time display follows it from
    // the next tick; seek() comes when it is dropped.
    void dragSlider(std::int64_t seconds);
    // A key typed in the list: the space starts the current entry.
    void listKeyPressed(int keyCode);

    // ---- decks (decks.cpp) ----
    void resetDeckA();
    void resetDeckB();

    // ---- next song (next_song.cpp) ----
    // Chooses the next song as at a mix point and starts it.
    void startNextSong();
    void deselectAll();
    void scanRecentFiles();
    // Call after every fill or refresh of the list: rescans the recent files while the
    // recent-file rule is on, so RecentFilesExist is true exactly while some entry is recent.
    void listRefilled();
    // Switches the recent-file rule; switching it on scans the list.
    void setRecentRuleEnabled(bool on);

    // ---- what the window shows (transport.cpp) ----
    // The time display: a left click switches between elapsed and remaining.
    void toggleElapsed();
    // The list has counted the selection's total playtime (or is counting it): it is current.
    void playtimeCounted();
    // Told by the folder browser: the list was refilled, so "all played" is over; the title
    // of the playing song.
    void clearAllPlayed();
    void showTitle(const QString& text);

    // ---- start-up, settings and close (lifecycle.cpp) ----
    // As start-up begins: base volume, slider minimum.
    void restoreDisplayDefaults();
    // Mix start and length in seconds; the fade length follows the new length.
    void setMix(float start, float length);
    // One of the two alone, as the settings dialog edits them; the fade length stays.
    void setMixStart(float seconds);
    void setMixLength(float seconds);
    void setShowElapsed(bool on);
    void setRecentAfterCount(std::int16_t count);
    void setRecentMaxAgeDays(std::int16_t days);
    // The mode from its stored text: a text naming a mode selects it; any other text leaves
    // the selected mode and is what storedModeText() gives until a mode is selected.
    void restoreMode(const QString& text);
    QString storedModeText() const;
    // Neither a stop nor a request for the next song is pending.
    void clearAdvanceRequests();
    // A next song is asked for, then chosen as at a mix point.
    void requestNextSong();
    // The close: the transport's buttons and hit areas off, the current song faded out, the
    // decks stopped and released.
    void disableTransportForShutdown();
    void fadeOutCurrent();
    void fadeOutDeck(bool deckA);
    void releaseDeckA();
    void releaseDeckB();
    // The recording section switched the volume correction on: a loud passage is forgotten.
    void clearLoudSeen();
    // ---- the mix on the music (smart_decks.cpp) ----
    void setMixOptions(const MixOptions& options);
    // null: no analyses; songs mix on their files' ends at their own level.
    void setSongAnalyses(SongAnalyses* analyses) { analyses_ = analyses; }
    // null: no tags; no join is gapless and every song takes its track gain.
    void setSongTags(SongTagsSource* tags) { tags_ = tags; }

    // ---- volume correction (volume_correction.cpp) ----
    // Once a tick: the current deck's volume follows the measured capture level.
    void correctVolume();

    // Consecutive failed starts after which the automatic retries stop with a message.
    static constexpr int kErrorLimit = 25;

    // How far ahead of a mix point the next start is prepared: one tick, plus the time the
    // output mixes ahead of what is heard (its look-ahead and the device's queue: about 190 ms
    // at most), plus room for a tick that comes late on a busy machine, so the frame it is
    // scheduled for has not been mixed yet.
    static constexpr double kPrepareAheadSeconds = 0.6;

  private:
    friend class PlayerTestAccess;

    // The random choice, made ahead of its start: what it drew and what it changes.
    struct RandomPick {
        bool endsPlay = false;    // nothing unplayed and no loop: random play ends
        bool clearFlags = false;  // all played with the loop on: every flag is cleared first
        int index = 0;            // RandomIndex: the entry chosen (or the last one drawn)
        bool anyUnplayed = false;
        int picksSinceRecent = 0;
    };
    // The next song, rendered and scheduled on the free deck to start at the current deck's
    // mix point, before the tick that reaches it; that tick adopts it as its start.
    struct PreparedStart {
        Deck* outgoing = nullptr;  // the deck whose mix point it starts at
        Deck* incoming = nullptr;  // holds the scheduled graph; null when nothing could be
        QString path;              // rendered, so that tick starts the song as usual
        std::optional<RandomPick> randomPick;
        std::int64_t frame = 0;  // the output frame it is scheduled at
        bool gapless = false;    // it starts where the outgoing song ends, without a mix
        // Planned on the music: the outgoing's position it starts at (else MixStart before its
        // mix end), its fade's start there and on the output clock, and whether both decks
        // hold a bass swap.
        std::optional<double> mixSeconds;
        double fadeFrom = 0;
        std::int64_t fadeFrame = 0;
        bool bassSwap = false;
    };
    // A prepared start adopted: the frame it sounds from and the outgoing's fade's.
    struct AdoptedStart {
        std::int64_t frame = 0;
        std::int64_t fadeFrame = 0;
    };

    Deck& currentDeck() { return CurrentDeckIsA ? A : B; }
    // decks.cpp
    void resetDeck(Deck& d);
    void fadeStep(Deck& d, bool isA);
    void startOn(Deck& incoming, Deck& outgoing, bool incomingIsA);
    // The current deck starts (or resumes) the current entry: volume, slider range, lamps.
    void startCurrentDeck();
    void failedStart();
    void focusList();
    bool playsToTheEnd() const;
    void releaseDeck(Deck& d);
    // transport.cpp
    void selectSingle();
    // Auto next and Random: the next mix point starts the chosen song.
    void selectMixingMode(PlayMode mode);
    // main_timer.cpp: the tick's steps, in order
    void greyTotalOnCursorMove();
    void runFadeSteps();
    void readPositions();
    void computeDisplaySeconds();
    void mixTrigger();
    void followSlider();
    void triggerDeck(Deck& d);
    // mix_ahead.cpp
    void prepareNextStart(Deck& d);
    std::optional<int> nextEntryAhead(std::optional<RandomPick>& pick);
    std::optional<AdoptedStart> adoptPreparedStart(const Deck& incoming);
    void cancelPreparedStart();
    void dropStalePreparedStart();
    // The deck's position plus `ahead` seconds has come to where the next song starts: its
    // audio's end for a gapless join, the planned point of a start prepared on the music, else
    // its mix point.
    bool reachesNextStart(const Deck& d, double ahead) const;
    // Auto next's next entry, as startNextSong would choose it.
    std::optional<int> sequentialNextEntry() const;
    // album_joins.cpp: the gapless joins and the album gain
    std::optional<TaggedSong> taggedEntry(int entry) const;
    // The entry is the current one's next track on the same album and the join is gapless.
    bool joinsGapless(int entry) const;
    bool gaplessAfter(const Deck& d) const;
    void requestTags();
    // The level the loudness match gives the song: its album's in Auto next when a list
    // neighbour is the track before or after it, else its own.
    std::int32_t loudnessOffsetFor(const QString& path,
                                   const platform::audio::SongAnalysis& analysis) const;
    // next_song.cpp
    void sequentialChoice();
    void randomChoice();
    RandomPick chooseRandom();
    void applyRandomPick(const RandomPick& pick);
    void applyRecentRule(int listCount, RandomPick& pick, const std::function<bool(int)>& unplayed);
    void endRandomPlay();
    // Slider helpers: a value outside the range is refused (the slider keeps its value), a new
    // maximum keeps the value inside the range.
    void setSliderValue(std::int64_t v);
    void setSliderMax(std::int64_t max);
    void setVolumeLabel(const QString& text);
    // smart_decks.cpp
    bool wantsAnalyses() const;
    void requestAnalyses();
    void followAnalysis();
    // The analysis of `path` applied to the deck that plays it: before its sound or while it
    // plays.
    void applyMusic(Deck& d, const QString& path, bool beforeRun);
    double mixEndOf(const Deck& d) const;
    // With the smart mix and the deck's song analysed for its level: the earliest point of it
    // at which a transition planned on the music may start the next song.
    std::optional<double> earliestPlannedMixOf(const Deck& d) const;
    // The prepared start onto `in` planned on both songs' music: its tempo plan and bass swaps
    // put, the frame it is to run at returned; nothing when the classic mix point applies.
    std::optional<std::int64_t> planStart(Deck& out, Deck& in, PreparedStart& ahead);
    // The analysis of `path`, the song to follow deck `d`, is asked for and not there yet, and
    // the classic mix point is far enough ahead to wait for it.
    bool awaitsAnalysis(const Deck& d, const QString& path);
    // The outgoing deck's mix fade on the chosen curve (and the incoming one's, for "power"),
    // from output frame `atFrame`, or from what the outgoing deck plays now.
    // The incoming's "power" curve starts at `incomingFrame` (by default at `atFrame`).
    void beginCurveFade(Deck& outgoing, Deck& incoming,
                        std::optional<std::int64_t> atFrame = std::nullopt,
                        std::optional<std::int64_t> incomingFrame = std::nullopt);
    void followCurveFade(Deck& d, bool isA);

    library::FileList& list_;
    platform::audio::AudioGraphFactory& graphs_;
    platform::Random& random_;
    platform::Dialogs& dialogs_;
    const platform::Clock& clock_;
    RecordingSection* recording = nullptr;
    SongAnalyses* analyses_ = nullptr;
    SongTagsSource* tags_ = nullptr;
    std::function<void()> focusFileList;  // "focus to the FileList"
    std::function<void()> refreshHook;
    std::function<void()> optionsHook;
    std::optional<PreparedStart> prepared_;
    bool adoptingPrepared_ = false;    // the mix trigger starts the song a prepared start holds
    bool deckStartScheduled_ = false;  // startCurrentDeck: the deck already runs from its frame
};

}  // namespace player
