// sonodrive [filename] [1,2,3]
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QTimer>
#include <cstdio>
#include <future>

#include "app/application.h"
#include "app/close_signals.h"
#include "app/display_check.h"
#include "app/early_listing.h"
#include "app/early_song.h"
#include "app/main_form.h"
#include "app/single_instance.h"
#include "app/startup_timing.h"
#include "desktop/instance_handoff.h"
#include "platform/audio/audio_system.h"
#include "platform/background_thread.h"
#include "platform/clock.h"
#include "platform/ini_settings_store.h"
#include "platform/random.h"

namespace {
// After the window is shown and the first song started.
constexpr int kFfmpegPreloadDelayMs = 1000;
}  // namespace

int main(int argc, char** argv) {
    const long long entered = app::startupClock();
    // A termination signal during start-up ends the program at once; once the window runs it
    // closes the program as "X" does.
    app::CloseSignals closeSignals;
    // A second instance ends at once: no window, no message, nothing read or stored. It hands
    // its command line to the running one first, which plays it and comes to the front.
    app::SingleInstance instance;
    const QString lockFolder = QFileInfo(instance.lockPath()).path();
    QStringList given;
    for (int i = 1; i < argc; ++i) given << QString::fromLocal8Bit(argv[i]);
    if (!instance.acquire()) {
        desktop::handOff(lockFolder, given.join(u' '));
        return 0;
    }
    app::markStartup("main", entered);  // a second instance says nothing
    // The sound device opens while Qt starts; so does the song that will start first (the one
    // the command line names, or with no command line the one the load will pick from the
    // restored folder, early_listing.h), which is pre-rolled there and sounds once the display
    // is found, for the player to take over when its rules start that song (early_song.h).
    // FFmpeg is loaded only once the window runs, unless a song needs it sooner (its decode
    // then loads it): its hundred-odd libraries, loaded while Qt starts, held Qt's start up by
    // some 60 ms, and MP3s, plain WAVs and MIDI files play without it.
    const app::StartMoment startedAt = app::StartMoment::readFrom(platform::SystemClock{});
    const bool bare = given.isEmpty();
    const QString commandSong = app::commandLineSong(given.join(u' '), QDir::currentPath());
    app::listRestoredFolderAhead(
        platform::IniSettingsStore{platform::IniSettingsStore::defaultFolder()},
        QDir::currentPath());
    app::EarlySound earlySound;
    app::Application::AudioOpening audio = [&] {
        const platform::CloseSignalsBlocked blocked;  // the opening thread, and SDL's, inherit it
        return std::async(std::launch::async, [commandSong, bare, startedAt, &earlySound] {
            const platform::IniSettingsStore store{platform::IniSettingsStore::defaultFolder()};
            auto system = platform::audio::openAudioSystem(store);
            app::markStartup("sound system open");
            system->prepareCapture();
            QString song = commandSong;
            if (bare) {
                platform::FastRandom fresh;  // as the load's, before its warm-up
                song = app::restoredFirstSong(store, QDir::currentPath(), startedAt, fresh);
            } else if (!song.isEmpty() && !app::listedSong(song, store)) {
                song.clear();
            }
            if (song.isEmpty()) return system;
            auto prerolled = app::withPrerolledSong(std::move(system), song, &earlySound);
            app::markStartup("song pre-rolled");
            return prerolled;
        });
    }();

    const app::DisplayCheck display = app::checkDisplay();
    if (!display.ok) {
        std::fprintf(stderr, "%s\n", qPrintable(display.message));
        return 1;
    }
    earlySound.allow();

    app::markStartup("display found");
    // A scale of 1.25 or 1.5 is drawn at that scale, not rounded to a whole one and blurred by
    // the compositor's stretch (Qt 6's default, kept whatever a later default becomes).
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QApplication qt(argc, argv);
    app::markStartup("Qt started");
    QApplication::setApplicationName(QStringLiteral("sonodrive"));
    QApplication::setApplicationDisplayName(QStringLiteral("Blendwave"));
    QApplication::setQuitOnLastWindowClosed(false);

    // The command line is the arguments joined by single spaces (then split at commas).
    QStringList args = QApplication::arguments();
    args.removeFirst();
    app::Application application(args.join(u' '), std::move(audio));
    application.startedAt(startedAt);
    application.listenForHandoffs(lockFolder);
    return application.run([&closeSignals, &application] {
        closeSignals.deliverTo([&application] { application.requestClose(); });
        // Ready for the first song that needs it, once the start-up's own work is done.
        QTimer::singleShot(kFfmpegPreloadDelayMs, [] { platform::audio::preloadFfmpeg(); });
    });
}
