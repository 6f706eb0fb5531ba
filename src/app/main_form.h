#pragma once
// The main window's life: start-up (`Form_Load`, `Form_Activate`, the first-start save
// `Command6_Click`), the command line (ApplyCommandLine) and the close (`Form_QueryUnload`,
// ShutDown, `Form_Terminate`). It drives the player, the list and the folder browser through
// their handlers and holds the few fields of the main window that are its own.
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace platform {
class Clock;
class Dialogs;
class Random;
class SettingsStore;
class Timers;
}  // namespace platform
namespace library {
class FileList;
class FolderBrowser;
struct MarkedFiles;
struct PlaylistDialogState;
}  // namespace library
namespace player {
class Player;
}
namespace shell {
struct MainFormState;
}

namespace app {

inline const QString kUsage = QStringLiteral("sonodrive [filename] [1,2,3]");

// What the main window's start-up and close reach.
struct FormParts {
    platform::SettingsStore& store;
    platform::Timers& timers;
    const platform::Clock& clock;
    platform::Random& random;
    platform::Dialogs& dialogs;
    player::Player& player;
    library::FileList& list;
    library::FolderBrowser& browser;
    library::MarkedFiles& marked;
    library::PlaylistDialogState& playlistDialog;
    shell::MainFormState& display;
};

// Effects on windows and on other parts; each may be left empty.
struct FormHooks {
    std::function<bool()> loadSkinFile;  // "skin.jpg" beside the program; false: none
    std::function<void()> openPlaylist;  // the import of importedPlaylist, without a dialog
    std::function<void()> focusList;
    std::function<void()> addTrayIcon;
    std::function<void()> removeTrayIcon;
    std::function<void()> stopMainTimer;  // after the fade, before the decks are released
    std::function<void()> unloadSettingsWindow;
    std::function<void()> unloadTrayWindow;
    std::function<void()> unloadRecordingWindow;
};

// The moment of start-up as the clock tells it, which sets how many random values the load draws
// and throws away before the first pick.
struct StartMoment {
    double secondsSinceMidnight = 0;
    int todaySerial = 0;

    // What `clock` tells now.
    static StartMoment readFrom(const platform::Clock& clock);
};

// What the load reads of the stored settings, for what start-up works out ahead of it too: the
// lister pattern, the folder of the last session (as stored; `currentDirectory` when none),
// the play mode's text and the recent-files rule (nothing when its text reads as no boolean).
QString storedListerPattern(const platform::SettingsStore& store);
QString storedFolder(const platform::SettingsStore& store, const QString& currentDirectory);
QString storedModeText(const platform::SettingsStore& store);
std::optional<bool> storedRecentRule(const platform::SettingsStore& store);

// Draws and throws away one value of `random` per whole second of the moment's date serial (its
// sum, in single precision); returns that sum.
float warmUpRandom(platform::Random& random, const StartMoment& moment);

enum class LoadResult {
    Show,  // show the window and run
    Quit,  // the usage message was shown: end at once, nothing stored
};

class MainForm {
  public:
    MainForm(FormParts parts, FormHooks hooks);

    // ---- fields ----
    bool SettingsFound = false;
    QString CommandLine;
    QStringList CommandArgs;
    QString CommandFolder;
    bool CommandFileFound = false;
    QString Text3 = QStringLiteral("Text3");
    // Single precision: the number of random values drawn at start-up depends on its rounding.
    float TimerMark = 0;
    bool closing = false;  // the close request has run

    // ---- start-up (main_form.cpp) ----
    // `commandLine`: the program's arguments joined by single spaces.
    LoadResult Form_Load(const QString& commandLine);
    void Form_Activate();
    void Command6_Click();

    // ---- command line (command_line.cpp) ----
    LoadResult ApplyCommandLine();

    // ---- close (shutdown.cpp) ----
    void Form_QueryUnload();
    void ShutDown();  // Form_Unload
    void Form_Terminate() {}
    // The whole close, once: the close request, ShutDown, Form_Terminate. False when it already
    // ran (a second "X", signal or exit during the fade).
    bool close();

    // The hooks, which may be replaced after construction.
    FormHooks& hooks() { return h_; }
    // The load warms the random generator up from `moment` instead of the clock's reading then:
    // the program's start, at which the song the load will start was chosen ahead.
    void startedAt(const StartMoment& moment) { startedAt_ = moment; }

  private:
    // start-up, in order (main_form.cpp)
    QString stored(const char* key, const char* fallback) const;
    QString storedOwn(const QString& key, const QString& fallback) const;
    void resetDisplay();
    void resetMarksAndDialogs();
    // The lister's pattern: the setting "pattern", or today's formats.
    void readListerPattern();
    void listCurrentDirectory();
    void resetMix();
    void readStoredColour();
    void readStoredElapsed();
    void readStoredLoop();
    void readStoredMix();
    void readFastKeys();
    void readRecentRule();
    void readMixOnTheMusic();
    void restoreFolder();
    void restoreMode();
    void resetRequests();
    void warmUpRandom();
    void clearListCursor();
    LoadResult startFromCommandLine(const QString& commandLine);
    void readStoredPlaylist();
    void resetDecks();
    void importPlaylist();
    void startFirstSong();
    // command line (command_line.cpp)
    LoadResult showUsage();
    void openCommandFolder(const QString& fileArg);
    bool findCommandFile();
    void startByMode();
    void returnToCurrentVolume();
    // close (shutdown.cpp)
    void deleteMarkedFiles();
    void disableControls();
    void fadeOutSong();
    void releaseDecks();
    void runHook(const std::function<void()>& hook);

    FormParts p_;
    FormHooks h_;
    // A stored folder that could not be listed at start-up (an unmounted volume), and the folder
    // shown in its place: while the list still shows that one, the close keeps the stored
    // folder rather than storing the stand-in.
    QString unlistedStoredFolder_;
    QString standInFolder_;
    std::optional<StartMoment> startedAt_;
};

// The command line split at every comma; nothing else separates arguments, nothing is trimmed.
QStringList splitCommandLine(const QString& commandLine);
// A mode argument reads as a number greater than 0 and less than 4 (" 2" and "2.5" included).
bool isModeArgument(const QString& arg);

// The arguments of a command line: a file, a mode, or a file then a mode. The first argument
// is the file unless it is a mode; a second argument counts only as a mode.
struct CommandArguments {
    std::optional<QString> file;
    std::optional<QString> mode;
};
CommandArguments parseArguments(const QStringList& args);

// Deletes one marked file: a regular file or a link itself, never a folder; read-only ones too.
// False when there was nothing to delete or it could not be deleted.
bool deleteMarkedFile(const QString& path);

}  // namespace app
