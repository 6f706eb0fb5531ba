#pragma once
// The main window's logic on fakes: virtual time, fake decks, an in-memory store, a scripted
// random sequence and dialogs; real folders in a temporary directory.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <vector>

#include "app/main_form.h"
#include "library/file_list.h"
#include "library/folder_browser.h"
#include "library/marked_files.h"
#include "library/playlist_actions.h"
#include "platform/settings_table.h"
#include "platform/virtual_timers.h"
#include "player/player.h"
#include "shell/main_form_state.h"
#include "tests/fakes/fake_audio_graph.h"
#include "tests/fakes/fake_dialogs.h"
#include "tests/fakes/fake_random.h"
#include "tests/fakes/fake_settings_store.h"

namespace apptest {

// The files and sections as the store names them.
inline const QString kBlendwave = platform::settings::kOwnFile;
inline const QString kSonodrive = platform::settings::kPathFile;
inline const QString kMain = platform::settings::kMainFile;
inline const QString kSetting = platform::settings::kSettingSection;
inline const QString kPath = platform::settings::kPathSection;

// Leaves an empty file, cutting an existing one to nothing. ASSERT_TRUE needs a function returning
// void and leaves only this one on failure; the caller goes on.
inline void touch(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
}

struct FormWorld {
    QTemporaryDir tmp;
    QString cwd, music, restored;  // folders, each without a trailing "/"
    platform::VirtualTime time;
    fakes::FakeAudioGraphFactory graphs{time};
    fakes::FakeSettingsStore store;
    fakes::FakeRandom random{{0.05, 0.55, 0.35, 0.95, 0.15, 0.75}};
    fakes::FakeDialogs dialogs;
    library::FileList list;
    std::unique_ptr<library::FolderBrowser> browser;
    library::MarkedFiles marked;
    library::PlaylistDialogState playlistDialog;
    shell::MainFormState display;
    std::unique_ptr<player::Player> player;
    std::unique_ptr<app::MainForm> form;
    std::unique_ptr<platform::Timer> mainTimer;
    std::vector<QString> events;  // what the hooks saw, in order

    FormWorld() {
        cwd = make("cwd", {"c1.mp3", "c2.mp3", "c3.mp3"});
        music = make("music", {"a.mp3", "song.mp3", "z.mp3"});
        restored = make("restored", {"r1.mp3", "r2.mp3"});
        browser = std::make_unique<library::FolderBrowser>(list, store);
        browser->followProcessDirectory = false;
        browser->currentDirectory = cwd;
        browser->folderBoxPath = cwd;
        browser->volumeRoot = library::FolderBrowser::volumeOf(cwd);
        player = std::make_unique<player::Player>(list, graphs, random, dialogs, time);
        display.timeTextColour = {1, 2, 3};  // a design colour no table entry has
        app::FormHooks h;
        h.loadSkinFile = [this] { return events.push_back("skin"), false; };
        h.openPlaylist = [this] {
            events.push_back("openPlaylist");
            library::PlaylistContext ctx{list,           dialogs, store,
                                         playlistDialog, nullptr, browser.get()};
            library::openPlaylist(ctx);
        };
        h.focusList = [this] { events.push_back("focusList"); };
        h.addTrayIcon = [this] { events.push_back("addTrayIcon"); };
        h.removeTrayIcon = [this] { events.push_back("removeTrayIcon"); };
        h.stopMainTimer = [this] {
            events.push_back("stopMainTimer");
            if (mainTimer) mainTimer->setEnabled(false);
        };
        h.closeSettingsWindow = [this] { events.push_back("closeSettingsWindow"); };
        h.releaseTray = [this] { events.push_back("releaseTray"); };
        h.closeRecordingWindow = [this] { events.push_back("closeRecordingWindow"); };
        form = std::make_unique<app::MainForm>(
            app::FormParts{store, time, time, random, dialogs, *player, list, *browser, marked,
                           playlistDialog, display},
            std::move(h));
    }

    // Calling it again with the same name keeps the folder and adds the files. An empty list gives
    // an empty folder.
    QString make(const QString& name, const QStringList& files) {
        const QString dir = tmp.path() + "/" + name;
        QDir().mkpath(dir);
        for (const QString& f : files) touch(dir + "/" + f);
        return dir;
    }

    void storeMain(const QString& key, const QString& value) {
        store.values[{kMain, kSetting, key}] = value;
    }
    void storeBlendwave(const QString& key, const QString& value) {
        store.values[{kBlendwave, kSetting, key}] = value;
    }
    void storePath(const QString& key, const QString& value) {
        store.values[{kSonodrive, kPath, key}] = value;
    }
    // A store as an ordinary (not first) start leaves it.
    void storeOrdinary(const QString& mode) {
        storeMain("color", "10");
        storeMain("setting", mode);
        storePath("path", restored);
    }

    // The load, then the 100 ms timer as the program starts it.
    app::LoadResult load(const QString& commandLine = {}) {
        const auto r = form->load(commandLine);
        mainTimer = time.periodic(100, [this] { player->tick(); });
        return r;
    }

    // The close, run on virtual time to its end; false when it had already begun. `closedAtMs`:
    // when its last step ran.
    bool close() {
        if (!form->close([this] { closedAtMs = time.nowMs(); })) return false;
        for (int i = 0; i < 1000 && !closedAtMs; ++i) time.advance(100);
        EXPECT_TRUE(closedAtMs.has_value()) << "the close did not end";
        return true;
    }
    std::optional<double> closedAtMs;

    // The file each running deck plays.
    QStringList playing() const {
        QStringList out;
        for (auto& g : graphs.runningGraphs()) out << g->file;
        return out;
    }
    QString saved(const QString& app, const QString& section, const QString& key) const {
        // The default text tells a key that was never stored from one stored as empty.
        return store.get(app, section, key, "<absent>");
    }
};

}  // namespace apptest
