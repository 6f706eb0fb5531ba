// The close: the settings are stored and the marked files deleted while the song still plays;
// then the controls are disabled, the tray icon goes, and after two brief pauses the song fades
// out and the decks and the other windows are released. Each pause ends on a timer that runs the
// next step, so no handler runs inside another.
#include <QFile>
#include <QFileInfo>
#include <utility>

#include "app/main_form.h"
#include "library/file_list.h"
#include "library/marked_files.h"
#include "platform/clock.h"
#include "platform/settings_table.h"
#include "platform/skip_on_failure.h"
#include "platform/timers.h"
#include "player/player.h"

namespace app {

namespace settings = platform::settings;
using platform::skipOnFailure;

namespace {

// The two brief pauses before the fade, in which the timers and other events keep running.
constexpr double kBriefPauseSeconds = 0.1;
// What the fade is given beyond the mix length.
constexpr double kFadeMarginSeconds = 1.0;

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

void MainForm::storeOnClose() {
    platform::SettingsStore& s = p_.store;
    const library::FileList& list = p_.list;
    const player::Player& pl = p_.player;
    // The list still shows the stand-in for a stored folder that could not be listed: the user
    // did not change folders, so the stored one stays for when its volume is back.
    const bool standIn = !unlistedStoredFolder_.isEmpty() && list.folderOfLister == standInFolder_;
    if (!list.playlistMode && !standIn)
        skipOnFailure([&] { settings::write(s, settings::kFolder, list.folderOfLister); });
    skipOnFailure([&] { settings::write(s, settings::kPlaylist, list.importedPlaylist); });
    skipOnFailure([&] { settings::write(s, settings::kPlayMode, pl.storedModeText()); });
    skipOnFailure([&] { settings::write(s, settings::kLoop, pl.state().LoopOn); });
    skipOnFailure([&] { deleteMarkedFiles(); });
}

void MainForm::deleteMarkedFiles() {
    for (const QString& path : p_.marked.paths) skipOnFailure([&] { deleteMarkedFile(path); });
}

bool MainForm::close(std::function<void()> done) {
    return startClose([this](double s, Step next) { p_.timers.after(s, std::move(next)); },
                      std::move(done));
}

bool MainForm::closeAtOnce() {
    return startClose([](double, Step next) { next(); }, {});
}

// One named step per line; a failing step is skipped. A song that was stopped is not faded.
bool MainForm::startClose(Pause pause, std::function<void()> done) {
    if (closing) return false;
    closing = true;
    pause_ = std::move(pause);
    closeDone_ = std::move(done);
    storeOnClose();
    skipOnFailure([&] { disableControls(); });
    runHook(h_.removeTrayIcon);
    pause_(kBriefPauseSeconds, [this] { pause_(kBriefPauseSeconds, [this] { fadeOut(); }); });
    return true;
}

void MainForm::fadeOut() {
    if (p_.player.state().SuppressAdvance || !platform::succeeds([&] { startFadeOut(); })) {
        release();
        return;
    }
    pause_(p_.player.state().MixLength + kFadeMarginSeconds, [this] { release(); });
}

void MainForm::release() {
    runHook(h_.stopMainTimer);
    releaseDecks();
    runHook(h_.closeSettingsWindow);
    runHook(h_.releaseTray);
    runHook(h_.closeRecordingWindow);
    if (auto done = std::exchange(closeDone_, {})) done();
}

void MainForm::disableControls() {
    p_.player.disableTransportForShutdown();
    p_.list.enabled = false;
}

// The pause after it is measured on a clock that never jumps, so a fade across midnight ends on
// time.
void MainForm::startFadeOut() {
    p_.player.fadeOutCurrent();
    fadeOutStartedAt = static_cast<float>(p_.clock.secondsSinceMidnight());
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

}  // namespace app
