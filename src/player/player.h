#pragma once
// The main window's player: two decks with their crossfade, the 100 ms tick, the choice of the
// next song, the transport and play modes, the automatic volume correction. It owns the state
// of the controls these drive (lamps, captions, slider, labels); the window renders that state
// and forwards user events to the handlers below. Handler names are those of the controls.
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/audio/audio_graph.h"
#include "platform/rgb.h"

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
    std::unique_ptr<platform::audio::AudioGraph> graph;  // PlayerX
    bool Fading = false;                                 // FadingX
    double PlayPos = 0;                                  // PlayPosX, read at the last tick
    double Duration = 0;                                 // DurationX, kept across a reset
    bool MixLatch = false;                               // MixLatchX
    bool Loaded = false;  // holds a rendered file; a fresh graph after a reset does not
};

// The position slider HScroll1: whole seconds of the current song.
struct Slider {
    std::int64_t min = 0, max = 32767, value = 0, largeChange = 1, smallChange = 1;
    bool enabled = true;
};

class Player {
  public:
    Player(library::FileList& list, platform::audio::AudioGraphFactory& graphs,
           platform::Random& random, platform::Dialogs& dialogs, const platform::Clock& clock);
    ~Player();

    // ---- deck state ----
    Deck A, B;
    bool CurrentDeckIsA = false;
    std::int16_t BaseVolume = -500;
    float MixStart = 10, MixLength = 3, FadeLength = 3;
    QString CurrentPath;
    std::int16_t ErrorCount = 0;

    // ---- modes and advance ----
    QString PlayMode;        // "1" Single, "2" Auto next, "3" Random
    int SelectedOption = 0;  // which of Option1..3 is set (0: none)
    int Check1Value = 0;     // the "loop" box, 0 or 1
    bool LoopOn = false;
    bool Paused = false, SuppressAdvance = false, NextRequested = false, AllPlayed = false;
    float NextIndex = 0, RandomIndex = 0, LoopIndex = 0;
    bool AnyUnplayed = false;

    // ---- recent-file rule ----
    bool RecentRuleEnabled = false, RecentFilesExist = false;
    std::int16_t RecentCounter = 0, RecentAfterCount = 5, RecentMaxAgeDays = 30;

    // ---- timer and display ----
    bool ShowElapsed = false;
    float DisplaySeconds = 0, LeadSeconds = 0, ShownListIndex = -1;
    QString TimeText = QStringLiteral("00:00");
    bool SliderArmed = true, SliderDragging = false;

    // ---- volume correction ----
    std::int32_t MeasuredLevel = 0;
    bool TooLoud = false, LoudSeen = false;

    // ---- controls the logic drives ----
    Slider HScroll1;
    QString Label1Text = QStringLiteral("00:00");  // time display
    QString Label2Text = QStringLiteral("0");      // select count
    QString Label3Text = QStringLiteral("0");      // list count
    QString Label4Text = QStringLiteral("00:00");  // total playtime
    bool Label4Enabled = true;
    QString Label9Text;  // title of the playing song
    QString Command4Caption = QStringLiteral("&Pause");
    // Enabled state of Command1..Command7 (index 1..7; 0 unused) and of the hit areas.
    std::array<bool, 8> CommandEnabled{true, true, true, true, true, true, true, true};
    std::array<bool, 6> Label8Enabled{true, true, true, true, true, true};
    std::array<platform::Rgb, 4> Label10{platform::kGrey, platform::kGrey, platform::kGrey,
                                         platform::kGrey};  // play/next/pause/stop lamps
    std::array<platform::Rgb, 4> Label6{platform::kGrey, platform::kGrey, platform::kGrey,
                                        platform::kGrey};  // mode and loop lamps

    // ---- collaborators set after construction ----
    RecordingSection* recording = nullptr;  // null: no recording section (no capture)
    std::function<void()> focusFileList;    // "focus to the FileList"

    // ---- decks (decks.cpp) ----
    void ResetDeckA();
    void ResetDeckB();
    void FadeStepA();
    void FadeStepB();
    void list1_DblClick();
    void Command1_Click();

    // ---- main timer (main_timer.cpp) ----
    void Timer1_Timer();

    // ---- next song (next_song.cpp) ----
    void PlayNextSong();
    void DeselectAll();
    void ScanRecentFiles();
    // Call after every fill or refresh of the list: rescans the recent files while the
    // recent-file rule is on, so RecentFilesExist is true exactly while some entry is recent.
    void listRefilled();
    // Switches the recent-file rule; switching it on scans the list.
    void setRecentRuleEnabled(bool on);

    // ---- transport and modes (transport.cpp) ----
    void List1_KeyPress(int keyCode);
    void Command2_Click();  // Stop
    void Command3_Click();  // Play Next button
    void speelvolgendeknop();
    void Command4_Click();  // Pause / Resume
    void HScroll1_Scroll();
    void HScroll1_Change(std::int64_t value);
    void Option1_Click();
    void Option2_Click();
    void Option3_Click();
    void selectOption(int n);  // sets OptionN and runs its handler
    void Check1_Click();
    void setCheck1(int value);  // sets the box and runs its handler
    void Check1_MouseUp();      // focus back to the list
    // Skin hit areas (the window's Label8 and Label7 arrays).
    void Label8_Click(int index);
    void Label7_Click(int index);

    // ---- volume correction (volume_correction.cpp) ----
    void CorrectVolume();

    Deck& current() { return CurrentDeckIsA ? A : B; }
    library::FileList& list() { return list_; }

    // Hook for the shell: Label8_Click(4) refresh and (5) options menu are the window's.
    std::function<void()> refreshHook;  // Command5_Click
    std::function<void()> optionsHook;  // Command7_Click

    // Consecutive failed starts after which the automatic retries stop with a message.
    static constexpr int kErrorLimit = 25;

  private:
    // decks.cpp
    void resetDeck(Deck& d);
    void fadeStep(Deck& d, bool isA);
    void startOn(Deck& incoming, Deck& outgoing, bool incomingIsA);
    void failedStart();
    void focusList();
    // main_timer.cpp: the tick's steps, in order
    void dockRecordingWindow();
    void showSelectCount();
    void showModeLamps();
    void greyTotalOnCursorMove();
    void showListCount();
    void runFadeSteps();
    void readPositions();
    void computeDisplaySeconds();
    void buildTimeText();
    void showTime();
    void mixTrigger();
    void followSlider();
    void triggerDeck(Deck& d);
    // next_song.cpp
    void sequentialChoice();
    void randomChoice();
    int drawIndex(int listCount);
    void applyRecentRule(int listCount);
    void endRandomPlay();
    // Slider helpers: a value outside the range is refused (throws), a new maximum keeps
    // the value inside the range.
    void setSliderValue(std::int64_t v);
    void setSliderMax(std::int64_t max);
    void setVolumeLabel(const QString& text);

    library::FileList& list_;
    platform::audio::AudioGraphFactory& graphs_;
    platform::Random& random_;
    platform::Dialogs& dialogs_;
    const platform::Clock& clock_;
};

}  // namespace player
