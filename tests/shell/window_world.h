#pragma once
// The main window on Qt's offscreen platform over the real player, file list and folder
// browser, with fake decks, virtual time, an in-memory store, a scripted random sequence and
// dialogs; the songs are empty files in a temporary folder.
#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>

#include "library/file_list.h"
#include "library/folder_browser.h"
#include "platform/virtual_timers.h"
#include "player/player.h"
#include "shell/main_form_state.h"
#include "shell/main_window.h"
#include "tests/fakes/fake_audio_graph.h"
#include "tests/fakes/fake_dialogs.h"
#include "tests/fakes/fake_random.h"
#include "tests/fakes/fake_settings_store.h"

namespace shelltest {

// Keys and focus reach a window only once it is active; a Wayland compositor activates a window
// for the user's click, and the headless one the tests run on has no seat to click with.
inline constexpr const char* kNoKeyboardFocus =
    "the compositor gives no keyboard focus here (headless, no seat)";
inline bool withoutKeyboardFocus() {
    return QGuiApplication::platformName() == QLatin1String("wayland");
}

struct WindowWorld {
    QTemporaryDir tmp;
    platform::VirtualTime time;
    fakes::FakeAudioGraphFactory graphs{time};
    fakes::FakeSettingsStore store;
    fakes::FakeRandom random{{0.3, 0.7}};
    fakes::FakeDialogs dialogs;
    library::FileList list;
    library::FolderBrowser browser{list, store};
    player::Player player{list, graphs, random, dialogs, time};
    shell::MainFormState state;
    std::unique_ptr<shell::MainWindow> window;
    QString folder;

    // The window shown over a folder of `files`; with a `mode` the player mixes 5 seconds from
    // 10 seconds before the end in it, without one it stays as it starts.
    explicit WindowWorld(QStringList files = {"Alpha - First Song.mp3", "Beta - Second.mp3",
                                              "Gamma - Third.mp3", "Delta.mp3"},
                         std::optional<player::PlayMode> mode = player::PlayMode::AutoNext) {
        folder = tmp.path() + "/music";
        QDir().mkpath(folder);
        for (const QString& f : files) QFile(folder + "/" + f).open(QIODevice::WriteOnly);
        browser.followProcessDirectory = false;
        browser.currentDirectory = tmp.path();
        browser.openFolder(folder);
        if (mode) {
            player.setMix(10, 5);
            player.selectMode(*mode);
        }
        window = std::make_unique<shell::MainWindow>(player, list, browser, state);
        window->move(100, 100);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void click(QWidget* w, Qt::MouseButton b = Qt::LeftButton) {
        QTest::mouseClick(w, b, {}, w->rect().center());
    }
    // `n` ticks of 100 ms as the program runs them, then one render.
    void tick(int n = 1) {
        for (int i = 0; i < n; ++i) {
            time.advance(100);
            player.tick();
        }
        window->render();
    }
    // Whatever painting the last changes caused.
    static void settle() {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
    // The window as it draws itself now.
    QImage picture() {
        window->render();
        return window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    QStringList playing() const {
        QStringList out;
        for (auto& g : graphs.runningGraphs()) out << g->file;
        return out;
    }
};

}  // namespace shelltest
