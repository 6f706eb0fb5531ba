#pragma once
// The composition root: creates every object and window of the program, wires each handler to
// its owner, runs start-up, the event loop and the one close.
#include <QString>
#include <QStringList>
#include <functional>
#include <future>
#include <memory>

namespace platform::audio {
class AudioSystem;
}

namespace app {

struct StartMoment;

class Application {
  public:
    using AudioOpening = std::future<std::unique_ptr<platform::audio::AudioSystem>>;
    // `commandLine`: the program's arguments joined by single spaces. `audio`: the engine being
    // opened on another thread since the program started; without it the engine opens here.
    explicit Application(const QString& commandLine, AudioOpening audio = {});
    ~Application();

    // Start-up, then the event loop until the close has run. The exit status. `whenRunning`
    // runs once the window is shown, just before the event loop starts.
    int run(const std::function<void()>& whenRunning = {});
    // The load warms its random generator up from the program's start (main_form.h).
    void startedAt(const StartMoment& moment);
    // "X", the tray's "E&xit", a termination signal, the session manager, MPRIS "Quit": starts
    // the close, once; the event loop ends when its last step has run.
    void requestClose();
    // Second starts hand their command lines to this instance over a socket in `folder` (the
    // instance lock's); each is applied as the command line is, and the window comes up.
    void listenForHandoffs(const QString& folder);
    // Pictures of every window as it is now, for the README: the main window, its pop-up menu,
    // the recording window, the settings dialog and the playlist editor (on `playlist`), as
    // PNG files in `folder`. False when one could not be made.
    bool savePictures(const QString& folder, const QString& playlist);

  private:
    struct Parts;
    void createWindows();
    void wireMainWindow();
    void wireKeys();
    void wireTray();
    void wireSettings();
    void wireRecording();
    void registerMpris();
    // The tray's "Maximize": the settings window goes, the main window is shown and focused.
    void bringUpMain();
    void applyHandedOff(const QString& commandLine);
    // The close's completion: the main window goes and the event loop ends.
    void finishClose();

    QString commandLine_;
    bool running_ = false;       // the load is over and the window is shown
    bool closePending_ = false;  // a close was asked for before that
    QStringList handedOff_;      // command lines of second starts during the load
    std::unique_ptr<Parts> p_;
};

}  // namespace app
