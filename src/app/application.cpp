#include "app/application.h"

#include <QApplication>
#include <QDBusConnection>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QTimer>
#include <cstdio>
#include <utility>

#include "app/early_song.h"
#include "app/main_form.h"
#include "app/settings_bindings.h"
#include "app/settings_dialog.h"
#include "app/settings_dialog_window.h"
#include "app/song_analyses_worker.h"
#include "app/song_tags_worker.h"
#include "app/startup_timing.h"
#include "desktop/drops.h"
#include "desktop/instance_handoff.h"
#include "desktop/mpris.h"
#include "library/file_list.h"
#include "library/folder_browser.h"
#include "library/keys.h"
#include "library/marked_files.h"
#include "library/playlist_actions.h"
#include "library/playlist_editor_window.h"
#include "library/playtime.h"
#include "library/selection_functions.h"
#include "platform/audio/audio_system.h"
#include "platform/audio/tag_worker.h"
#include "platform/clock.h"
#include "platform/ini_settings_store.h"
#include "platform/qt_dialogs.h"
#include "platform/qt_timers.h"
#include "platform/random.h"
#include "platform/skip_on_failure.h"
#include "player/player.h"
#include "recorder/recording_section.h"
#include "recorder/recording_window.h"
#include "shell/main_form_state.h"
#include "shell/main_window.h"
#include "shell/skin.h"
#include "shell/tray_icon.h"

namespace app {

// Every object of the program, in the order they are built (and the reverse of their release).
// The windows come after the logic: start-up runs on the logic alone, so the first song starts
// before the window's fonts and widgets are made; the window then draws what start-up left.
struct Application::Parts {
    // An audio opening begun earlier is taken over with get(); without one the system is opened
    // here. That reads store, which must therefore be declared above audio.
    explicit Parts(AudioOpening opening)
        : audio(opening.valid() ? opening.get() : platform::audio::openAudioSystem(store)) {}

    platform::IniSettingsStore store{platform::IniSettingsStore::defaultFolder()};
    platform::QtTimers timers;
    platform::SystemClock clock;
    platform::FastRandom random;
    platform::QtDialogs dialogs;
    std::unique_ptr<platform::audio::AudioSystem> audio;
    library::FileList list;
    library::FolderBrowser browser{list, store};
    library::MarkedFiles marked;
    library::PlaylistDialogState playlistDialog;
    library::PlaytimeCounter playtime{*audio};
    player::Player player{list, *audio, random, dialogs, clock};
    recorder::RecordingSection recording{*audio, timers, dialogs, store};
    WorkerAnalyses analyses;
    platform::audio::TagWorker tags;  // its thread starts with the first song's tags
    WorkerTags playerTags{tags};
    shell::MainFormState display;
    QImage skin;  // "skin.jpg" when start-up loaded one
    std::unique_ptr<SettingsDialog> settings;
    std::unique_ptr<MainForm> form;
    // Windows, made after the load; the editor and the settings window when first needed.
    std::unique_ptr<shell::MainWindow> window;
    QIcon icon;
    std::unique_ptr<shell::TrayIcon> tray;
    std::unique_ptr<library::PlaylistEditorWindow> editor;
    std::unique_ptr<SettingsDialogWindow> settingsWindow;
    std::unique_ptr<recorder::RecordingWindow> recordingWindow;
    std::unique_ptr<platform::Timer> mainTimer;
    std::unique_ptr<desktop::HandoffServer> handoff;
    std::unique_ptr<desktop::Mpris> mpris;  // null without a session bus

    void hideMain() {
        if (window) window->hide();
    }
    void showMain() {
        if (!window) return;
        window->show();
        window->activateWindow();
    }
    void focusList() {
        if (window) window->focusList();
    }
    library::PlaylistEditorWindow& ensureEditor() {
        if (!editor) {
            library::PlaylistEditorHost host;
            host.hideMainWindow = [this] { hideMain(); };
            host.showMainWindow = [this] { showMain(); };
            host.addAction = [this] {
                auto ctx = playlistContext();
                library::addToPlaylist(ctx);
            };
            editor = std::make_unique<library::PlaylistEditorWindow>(list, dialogs, host);
        }
        return *editor;
    }
    library::PlaylistContext playlistContext() {
        return {list, dialogs, store, playlistDialog, &ensureEditor(), &browser};
    }
    void drop(const QList<QUrl>& urls) {
        desktop::DropTargets to{player, list, browser, [this](const QString& file) {
                                    auto ctx = playlistContext();
                                    library::importPlaylist(ctx, file);
                                }};
        desktop::applyDrop(desktop::classifyDrop(urls, list.listerPattern), to);
    }
};

Application::Application(const QString& commandLine, AudioOpening audio)
    : commandLine_(commandLine), p_(std::make_unique<Parts>(std::move(audio))) {
    Parts& p = *p_;
    wireRecording();
    wireSettings();
    p.player.setFocusFileList([&p] { p.focusList(); });
    p.player.setRefreshHook([&p] { p.browser.refresh(); });
    p.player.setOptionsHook([&p] {
        if (p.window) p.window->popUpMenu();
    });
    p.browser.clearAllPlayed = [&p] { p.player.clearAllPlayed(); };
    p.browser.showTitle = [&p](const QString& title) { p.player.showTitle(title); };
    QObject::connect(&p.list, &library::FileList::entriesChanged, &p.list,
                     [&p] { p.player.listRefilled(); });

    FormHooks hooks;
    hooks.loadSkinFile = [&p] {
        p.skin = shell::loadSkinFile(shell::skinFileBesideProgram());
        return !p.skin.isNull();
    };
    hooks.openPlaylist = [&p] {
        auto ctx = p.playlistContext();
        library::openPlaylist(ctx);
    };
    hooks.focusList = [&p] { p.focusList(); };
    hooks.addTrayIcon = [&p] {
        if (p.tray) p.tray->addIcon();
    };
    hooks.removeTrayIcon = [&p] {
        if (p.tray) p.tray->removeIcon();
    };
    hooks.stopMainTimer = [&p] {
        if (p.mainTimer) p.mainTimer->setEnabled(false);
    };
    hooks.closeSettingsWindow = [&p] {
        if (p.settings && p.settings->visible) p.settings->close();
        if (p.settingsWindow) p.settingsWindow->hide();
    };
    hooks.releaseTray = [&p] { p.tray.reset(); };
    hooks.closeRecordingWindow = [&p] {
        p.recording.closeWindow();
        p.recordingWindow.reset();
    };
    p.form = std::make_unique<MainForm>(
        FormParts{p.store, p.timers, p.clock, p.random, p.dialogs, p.player, p.list, p.browser,
                  p.marked, p.playlistDialog, p.display},
        std::move(hooks));
}

// Defined here because Parts is complete only in this file, and unique_ptr needs the complete type
// to delete it.
Application::~Application() = default;

void Application::startedAt(const StartMoment& moment) {
    p_->form->startedAt(moment);
}

void Application::wireRecording() {
    Parts& p = *p_;
    p.recording.player = recorder::hooksFor(p.player);
    p.recording.mainWindow.geometry = [&p] {
        return p.window ? p.window->frameGeometry() : QRect();
    };
    p.recording.mainWindow.visible = [&p] { return p.window && p.window->isVisible(); };
    p.player.setRecordingSection(&p.recording);
    p.player.setSongAnalyses(&p.analyses);
    p.player.setSongTags(&p.playerTags);
}

void Application::wireSettings() {
    Parts& p = *p_;
    p.settings = std::make_unique<SettingsDialog>(settingsHost(
        p.player, p.display, p.list, p.store, [&p] { p.hideMain(); }, [&p] { p.showMain(); },
        &p.dialogs));
    p.settings->setNotifyHook([&p](bool on) {
        if (p.mpris) p.mpris->notifySongChanges(on);
    });
}

// Called from run() after the load. The order matters: the resources come before the icon read
// from them, the main window before the dialogs and the recording window that take it, and the
// wiring after the objects it reaches.
void Application::createWindows() {
    Parts& p = *p_;
    shell::ensureResources();
    p.icon = QIcon(QStringLiteral(":/blendwave/sonodrive.png"));
    QApplication::setWindowIcon(p.icon);
    p.window = std::make_unique<shell::MainWindow>(p.player, p.list, p.browser, p.display);
    p.window->setWindowIcon(p.icon);
    if (!p.skin.isNull()) p.window->setSkin(p.skin);
    // The engine has said it once on standard error; the window says it too.
    p.window->setStatus(p.audio->statusMessage());
    p.dialogs.setParent(p.window.get());
    p.recordingWindow = std::make_unique<recorder::RecordingWindow>(p.recording, p.window.get());
    wireTray();
    wireMainWindow();
    wireKeys();
}

void Application::wireTray() {
    Parts& p = *p_;
    shell::TrayHandlers h;
    h.playNext = [&p] {
        p.player.playNext();
        p.window->render();
    };
    h.bringBack = [this] { bringUpMain(); };
    h.exit = [this] { requestClose(); };
    p.tray = std::make_unique<shell::TrayIcon>(std::move(h), p.icon);
    p.tray->watchForTrays();
}

void Application::bringUpMain() {
    Parts& p = *p_;
    platform::skipOnFailure([&p] {
        if (p.settings && p.settings->visible) p.settings->close();
        if (p.settingsWindow) p.settingsWindow->hide();
        if (p.window) p.window->bringBack();
    });
}

void Application::listenForHandoffs(const QString& folder) {
    Parts& p = *p_;
    p.handoff = std::make_unique<desktop::HandoffServer>(folder);
    QObject::connect(p.handoff.get(), &desktop::HandoffServer::received, p.handoff.get(),
                     [this](const QString& commandLine) { applyHandedOff(commandLine); });
    // Listening starts after the signal is connected, so no command line can arrive unheard.
    p.handoff->listen();
}

// A second start's command line, applied as start-up applies one; "?" shows the usage message
// but this instance goes on. The editor closes first (its changes are in its file already), as
// it does for a close.
void Application::applyHandedOff(const QString& commandLine) {
    Parts& p = *p_;
    if (!running_) {
        handedOff_ << commandLine;
        return;
    }
    if (p.form->closing) return;
    if (p.editor && p.editor->isVisible()) p.editor->close();
    if (!commandLine.isEmpty()) {
        MainForm& f = *p.form;
        f.appliedCommandLine = commandLine;
        f.commandFileFound = false;
        p.player.clearAdvanceRequests();
        f.applyCommandLine();
    }
    p.window->render();
    bringUpMain();
}

void Application::wireMainWindow() {
    Parts& p = *p_;

    shell::MainWindowHandlers& w = p.window->handlers();
    auto render = [&p](auto f) {
        return [&p, f] {
            f();
            p.window->render();
        };
    };
    w.menu.selectUnplayed = [&p] {
        // The window may be gone by the time the pause is over (the program closing).
        library::selectUnplayed(p.list, p.timers, [&p] {
            if (p.window) p.window->render();
        });
    };
    w.menu.tagPlayed = render([&p] { library::tagPlayed(p.list); });
    w.menu.tagUnplayed = render([&p] { library::tagUnplayed(p.list); });
    w.menu.removeSelected = render([&p] {
        library::RemoveContext ctx{p.list, p.dialogs, p.store, p.marked};
        library::removeSelectedEntries(ctx);
    });
    w.menu.selectedPlaytime = render([&p] {
        // The count shows "Counting" first, so the total is enabled from the start.
        const player::PlayerState& s = p.player.state();
        const library::PlayRun run{s.Mode == player::PlayMode::Single, s.MixStart, s.LoopOn};
        auto show = [&p](const QString& t) {
            p.player.playtimeCounted();
            p.window->view().showPlaytime(t);
        };
        show(p.playtime.countPlaytime(p.list, run, [&p, show](const QString& t) {
            show(t);
            p.window->render();
            p.window->selectedPlaytime()->repaint();
        }));
    });
    auto playlist = [&p, render](void (*action)(library::PlaylistContext&)) {
        return render([&p, action] {
            auto ctx = p.playlistContext();
            action(ctx);
        });
    };
    w.menu.quickAdd = playlist(&library::quickAdd);
    w.menu.importPlaylists = playlist(&library::openPlaylist);
    w.menu.addToPlaylist = playlist(&library::addToPlaylist);
    w.menu.clearPlaylist = playlist(&library::clearPlaylistFile);
    w.menu.updatePlaylist = playlist(&library::updatePlaylist);
    w.menu.recordingSection = render([&p] { p.recording.openWindow(); });
    w.menu.settings = [&p] {
        if (!p.settingsWindow)
            p.settingsWindow = std::make_unique<SettingsDialogWindow>(*p.settings);
        p.settings->open();
        p.settingsWindow->show();
        p.settingsWindow->activateWindow();
    };
    w.activated = [&p] {
        if (p.form) p.form->activate();
    };
    w.closeRequested = [this] { requestClose(); };
    w.trayReachable = [&p] { return p.tray && p.tray->reachable(); };
    w.canDrop = [&p](const QList<QUrl>& urls) {
        return desktop::classifyDrop(urls, p.list.listerPattern).kind != desktop::DropKind::Refused;
    };
    w.dropped = [&p](const QList<QUrl>& urls) { p.drop(urls); };
    // For the start-up benchmark: when the window is on the screen.
    if (startupTiming()) w.firstPainted = [] { markStartup("window shown"); };
}

// Media keys, the desktop's media widget and playerctl, when there is a session bus.
void Application::registerMpris() {
    Parts& p = *p_;
    if (!desktop::sessionBusConfigured()) return;
    desktop::MprisHooks h;
    h.raise = [this] { bringUpMain(); };
    // After the reply has gone out: the close removes the object that answers.
    h.quit = [this] { QTimer::singleShot(0, p_->window.get(), [this] { requestClose(); }); };
    h.open = [&p](const QString& file) { p.drop({QUrl::fromLocalFile(file)}); };
    h.handled = [&p] { p.window->render(); };
    h.tags = [&p](const QString& song) { return p.tags.request(song), p.tags.result(song); };
    p.mpris = std::make_unique<desktop::Mpris>(p.player, std::move(h));
    if (!p.mpris->registerOn(QDBusConnection::sessionBus())) p.mpris.reset();
    if (p.mpris) p.mpris->notifySongChanges(desktop::notifySetting(p.store));
}

void Application::wireKeys() {
    Parts& p = *p_;
    p.window->handlers().keyPressed = [&p](int key, Qt::KeyboardModifiers mods) {
        const library::KeyAction a = library::actionForKey(key, mods);
        const shell::MainMenuHandlers& m = p.window->handlers().menu;
        // A failing key action ends that key press quietly.
        platform::skipOnFailure([&] {
            switch (a.command) {
                case library::KeyCommand::UpdatePlaylist:
                    m.updatePlaylist();
                    break;
                case library::KeyCommand::QuickAdd:
                    m.quickAdd();
                    break;
                case library::KeyCommand::AddToPlaylist:
                    m.addToPlaylist();
                    break;
                case library::KeyCommand::ImportPlaylist:
                    m.importPlaylists();
                    break;
                case library::KeyCommand::ClearPlaylist:
                    m.clearPlaylist();
                    break;
                case library::KeyCommand::RemoveSelected:
                    m.removeSelected();
                    break;
                case library::KeyCommand::FocusList:
                    p.window->focusList();
                    break;
                case library::KeyCommand::FastKey:
                    library::selectByFastKey(
                        p.list, p.display.FastKeys[static_cast<std::size_t>(a.fastKey)]);
                    p.window->render();
                    break;
                case library::KeyCommand::None:
                    break;
            }
        });
    };
}

int Application::run(const std::function<void()>& whenRunning) {
    Parts& p = *p_;
    markStartup("load started");
    if (p.form->load(commandLine_) == LoadResult::Quit) return 0;
    markStartup("loaded");
    // The command line's song, sounding since before the load, when the load started another.
    dropUntakenSong(*p.audio);
    createWindows();
    // The main timer ticks only once the load is over. The recording window follows the main
    // window on the same beat, just before the player's tick (which may read the capture).
    p.mainTimer = p.timers.periodic(100, [&p] {
        platform::skipOnFailure([&p] { p.recording.dock(); });
        p.player.tick();
        p.window->render();
        if (p.mpris) p.mpris->publishChanges();
    });
    registerMpris();
    QObject::connect(
        qApp, &QGuiApplication::commitDataRequest, p.window.get(), [this] { requestClose(); },
        Qt::QueuedConnection);
    // The event loop ends without a close (nothing here asks for that): the close's steps run at
    // once, since no timer would run them.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, p.window.get(), [&p] {
        if (p.form && !p.form->closing) p.form->closeAtOnce();
    });
    markStartup("windows made");
    p.window->render();
    p.window->centreOnPrimaryScreen();
    p.window->show();
    p.window->raise();
    p.window->activateWindow();
    running_ = true;
    if (whenRunning) whenRunning();
    // A close asked for during the load (the session manager) runs now that the window runs.
    if (closePending_) QTimer::singleShot(0, p.window.get(), [this] { requestClose(); });
    // So do second starts.
    QTimer::singleShot(0, p.window.get(), [this] {
        for (const QString& c : std::exchange(handedOff_, {})) applyHandedOff(c);
    });
    return QApplication::exec();
}

bool Application::savePictures(const QString& folder, const QString& playlist) {
    Parts& p = *p_;
    if (!p.window) return false;
    bool ok = true;
    auto save = [&](const QPixmap& picture, const char* name) {
        ok = !picture.isNull() && picture.save(folder + QLatin1Char('/') + QLatin1String(name)) &&
             ok;
    };
    p.window->render();
    const QPixmap main = p.window->grab();
    save(main, "main_window.png");

    // The menu as a right click on the list opens it, "Playlist actions" unfolded.
    QMenu* menu = p.window->menu();
    QAction* actions = menu->actions().value(1);
    QPixmap withMenu = main;
    {
        QPainter painter(&withMenu);
        const QPoint at(20, 110);
        menu->setActiveAction(actions);
        menu->adjustSize();
        painter.drawPixmap(at, menu->grab());
        if (actions && actions->menu()) {
            QMenu* sub = actions->menu();
            sub->adjustSize();
            const QRect item = menu->actionGeometry(actions);
            painter.drawPixmap(at + QPoint(item.right() - 2, item.top()), sub->grab());
        }
    }
    save(withMenu, "popup_menu.png");

    // As it docks beside the main window (the main timer has loaded it); without a capture device
    // "Recording section" would only say so.
    p.recordingWindow->render();
    save(p.recordingWindow->grab(), "recording_window.png");

    p.window->handlers().menu.settings();
    save(p.settingsWindow->grab(), "settings_dialog.png");
    p.settingsWindow->hide();

    platform::skipOnFailure([&] { p.ensureEditor().edit(playlist); });
    save(p.editor ? p.editor->grab() : QPixmap(), "playlist_editor.png");
    if (p.editor) p.editor->close();
    return ok;
}

void Application::requestClose() {
    Parts& p = *p_;
    // Before the window runs there is nothing to close: the usage message and the load end
    // without the shutdown.
    if (!running_) {
        closePending_ = true;
        return;
    }
    if (p.editor) p.editor->close();  // the editor first: it shows the main window again
    p.mpris.reset();                  // remote controls go with the controls
    // The program ends once the close's last step has run.
    p.form->close([this] { finishClose(); });
}

void Application::finishClose() {
    Parts& p = *p_;
    if (p.window) {
        p.window->allowClose();
        p.window->close();
    }
    QCoreApplication::exit(0);
}

}  // namespace app
