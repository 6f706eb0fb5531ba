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
    if (!list.PlaylistMode)
        skipOnFailure(
            [&] { s.save(kSonodrive, kPath, QStringLiteral("path"), list.folderOfLister); });
    skipOnFailure(
        [&] { s.save(kSonodrive, kPath, QStringLiteral("plname"), list.ImportedPlaylist); });
    skipOnFailure([&] { s.save(kMain, kSetting, QStringLiteral("setting"), pl.PlayMode); });
    skipOnFailure(
        [&] { s.save(kMain, kSetting, QStringLiteral("lo"), platform::writeBoolean(pl.LoopOn)); });
    skipOnFailure([&] { deleteMarkedFiles(); });
}

void MainForm::deleteMarkedFiles() {
    for (const QString& path : p_.marked.paths) skipOnFailure([&] { deleteMarkedFile(path); });
}

void MainForm::ShutDown() {
    player::Player& pl = p_.player;
    skipOnFailure([&] {
        for (int i : {1, 2, 3, 4, 5, 7}) pl.CommandEnabled[static_cast<std::size_t>(i)] = false;
        for (bool& on : pl.Label8Enabled) on = false;
        p_.list.enabled = false;
    });
    skipOnFailure([&] {
        if (h_.removeTrayIcon) h_.removeTrayIcon();
    });
    skipOnFailure([&] { pauseBriefly(p_.timers); });
    skipOnFailure([&] { pauseBriefly(p_.timers); });
    if (!pl.SuppressAdvance) {
        skipOnFailure([&] {
            (pl.CurrentDeckIsA ? pl.A : pl.B).Fading = true;
            TimerMark = static_cast<float>(p_.clock.secondsSinceMidnight());
            // Measured on a clock that never jumps, so a fade across midnight ends on time.
            p_.timers.wait(pl.MixLength + 1.0);
        });
    }
    skipOnFailure([&] {
        if (h_.stopMainTimer) h_.stopMainTimer();
    });
    skipOnFailure([&] {
        if (pl.A.graph) pl.A.graph->Stop();
        pl.A.graph.reset();
    });
    skipOnFailure([&] {
        if (pl.B.graph) pl.B.graph->Stop();
        pl.B.graph.reset();
    });
    skipOnFailure([&] {
        if (h_.unloadSettingsWindow) h_.unloadSettingsWindow();
    });
    skipOnFailure([&] {
        if (h_.unloadTrayWindow) h_.unloadTrayWindow();
    });
    skipOnFailure([&] {
        if (h_.unloadRecordingWindow) h_.unloadRecordingWindow();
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
