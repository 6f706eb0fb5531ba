// The close: the close request stores the settings and deletes the marked files while the song
// still plays; ShutDown disables the controls, removes the tray icon, fades the song out and
// releases the decks and the other windows.
#include <QFile>
#include <QFileInfo>

#include "app/main_form.h"
#include "app/settings_keys.h"
#include "library/file_list.h"
#include "library/marked_files.h"
#include "platform/clock.h"
#include "platform/settings_store.h"
#include "platform/settings_values.h"
#include "platform/skip_on_failure.h"
#include "platform/timers.h"
#include "player/player.h"

namespace app {

using namespace keys;
using platform::skipOnFailure;

namespace {

// PauseBriefly: 0.1 s in which the timers and other events keep running.
void pauseBriefly(platform::Timers& t) {
    t.wait(0.1);
}

}  // namespace

bool deleteMarkedFile(const QString& path) {
    if (path.isEmpty()) return false;
    const QFileInfo info(path);
    // A link is removed itself, whatever it points at; a folder never.
    if (!info.isSymLink() && !info.isFile()) return false;
    // Unlike the desktop this design comes from, a read-only file needs no attribute change to
    // be deleted here: the folder's permission decides, and a file that stays keeps its mode.
    return QFile::remove(path);
}

void MainForm::Form_QueryUnload() {
    platform::SettingsStore& s = p_.store;
    const library::FileList& list = p_.list;
    const player::Player& pl = p_.player;
    // The list still shows the stand-in for a stored folder that could not be listed: the user
    // did not change folders, so the stored one stays for when its volume is back.
    const bool standIn = !unlistedStoredFolder_.isEmpty() && list.folderOfLister == standInFolder_;
    if (!list.playlistMode && !standIn)
        skipOnFailure(
            [&] { s.save(kSonodrive, kPath, QStringLiteral("path"), list.folderOfLister); });
    skipOnFailure(
        [&] { s.save(kSonodrive, kPath, QStringLiteral("plname"), list.importedPlaylist); });
    skipOnFailure([&] { s.save(kMain, kSetting, QStringLiteral("setting"), pl.storedModeText()); });
    skipOnFailure([&] {
        s.save(kMain, kSetting, QStringLiteral("lo"), platform::writeBoolean(pl.state().LoopOn));
    });
    skipOnFailure([&] { deleteMarkedFiles(); });
}

void MainForm::deleteMarkedFiles() {
    for (const QString& path : p_.marked.paths) skipOnFailure([&] { deleteMarkedFile(path); });
}

// One named step per line; a failing step is skipped. A song that was stopped is not faded.
void MainForm::ShutDown() {
    skipOnFailure([&] { disableControls(); });
    runHook(h_.removeTrayIcon);
    skipOnFailure([&] { pauseBriefly(p_.timers); });
    skipOnFailure([&] { pauseBriefly(p_.timers); });
    if (!p_.player.state().SuppressAdvance) skipOnFailure([&] { fadeOutSong(); });
    runHook(h_.stopMainTimer);
    releaseDecks();
    runHook(h_.unloadSettingsWindow);
    runHook(h_.unloadTrayWindow);
    runHook(h_.unloadRecordingWindow);
}

void MainForm::disableControls() {
    p_.player.disableTransportForShutdown();
    p_.list.enabled = false;
}

void MainForm::fadeOutSong() {
    p_.player.fadeOutCurrent();
    TimerMark = static_cast<float>(p_.clock.secondsSinceMidnight());
    // Measured on a clock that never jumps, so a fade across midnight ends on time.
    p_.timers.wait(p_.player.state().MixLength + 1.0);
}

void MainForm::releaseDecks() {
    skipOnFailure([&] { p_.player.releaseDeckA(); });
    skipOnFailure([&] { p_.player.releaseDeckB(); });
}

void MainForm::runHook(const std::function<void()>& hook) {
    skipOnFailure([&] {
        if (hook) hook();
    });
}

bool MainForm::close() {
    if (closing) return false;
    closing = true;
    Form_QueryUnload();
    ShutDown();
    Form_Terminate();
    return true;
}

}  // namespace app
