#include "app/main_form.h"

#include <QDir>

#include "app/main_settings.h"
#include "app/settings_bindings.h"
#include "app/startup_timing.h"
#include "library/file_list.h"
#include "library/folder_browser.h"
#include "library/marked_files.h"
#include "library/playlist_actions.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "platform/settings_table.h"
#include "platform/skip_on_failure.h"
#include "player/player.h"
#include "shell/main_form_state.h"

namespace app {

namespace settings = platform::settings;
using platform::skipOnFailure;

namespace {

// An empty optional leaves the field alone, so the caller must have put a usable value there
// first.
template <class T>
void assignIf(T& field, const std::optional<T>& v) {
    if (v) field = *v;
}

}  // namespace

MainForm::MainForm(FormParts parts, FormHooks hooks) : p_(parts), h_(std::move(hooks)) {}

// One named step per line, in the order the program has always started. A step that may fail
// is skipped and the next one runs.
LoadResult MainForm::load(const QString& commandLine) {
    resetDisplay();
    resetMarksAndDialogs();
    readListerPattern();
    skipOnFailure([&] { listCurrentDirectory(); });
    resetMix();
    readStoredColour();
    readStoredElapsed();
    readStoredLoop();
    readStoredMix();
    readFastKeys();
    readRecentRule();
    readMixOnTheMusic();
    skipOnFailure([&] { restoreFolder(); });
    markStartup("folder listed");
    restoreMode();
    resetRequests();
    warmUpRandom();
    clearListCursor();
    if (!commandLine.isEmpty()) return startFromCommandLine(commandLine);
    if (!settingsFound) skipOnFailure([&] { saveFirstStartSettings(); });
    readStoredPlaylist();
    resetDecks();
    if (!p_.list.importedPlaylist.isEmpty()) skipOnFailure([&] { importPlaylist(); });
    startFirstSong();
    markStartup("first song started");
    return LoadResult::Show;
}

void MainForm::readListerPattern() {
    p_.list.listerPattern = storedListerPattern(p_.store);
}

void MainForm::resetDisplay() {
    p_.player.restoreDisplayDefaults();
    skipOnFailure([&] {
        if (h_.loadSkinFile) h_.loadSkinFile();
    });
    p_.display.caption +=
        QStringLiteral(" v%1.%2").arg(BLENDWAVE_VERSION_MAJOR).arg(BLENDWAVE_VERSION_MINOR);
}

void MainForm::resetMarksAndDialogs() {
    p_.marked.paths = QStringList{QString(), QString()};
    p_.playlistDialog.folder = p_.browser.currentDirectory;
}

void MainForm::listCurrentDirectory() {
    p_.browser.openFolder(p_.browser.currentDirectory);
}

// The built-in mix and Single, before the stored settings are read.
void MainForm::resetMix() {
    p_.player.setMix(settings::kBuiltInMixStart, settings::kBuiltInMixLength);
    skipOnFailure([&] { p_.player.selectMode(player::PlayMode::Single); });
}

// No stored colour means a first start: the settings are saved once start-up is over.
void MainForm::readStoredColour() {
    settingsFound = true;
    assignIf(p_.display.TimeColorIndex, settings::read(p_.store, settings::kTimeColour));
    if (p_.display.TimeColorIndex == -1) {
        p_.display.TimeColorIndex = 2;
        settingsFound = false;
    }
    shell::applyTimeColour(p_.display);
}

void MainForm::readStoredElapsed() {
    if (auto on = settings::read(p_.store, settings::kShowElapsed)) p_.player.setShowElapsed(*on);
}

// A text that reads as no boolean keeps the box as it is.
void MainForm::readStoredLoop() {
    player::Player& pl = p_.player;
    pl.setLoop(settings::read(p_.store, settings::kLoop).value_or(pl.state().LoopOn));
}

// A value that does not convert keeps what was there; one out of the settings dialog's bounds
// takes the nearest bound, so no fade, wait or timer is asked for a length it cannot hold.
void MainForm::readStoredMix() {
    player::Player& pl = p_.player;
    double start = pl.state().MixStart, length = pl.state().MixLength;
    assignIf(start, settings::read(p_.store, settings::kMixStart));
    assignIf(length, settings::read(p_.store, settings::kMixLength));
    const settings::MixTiming mix = settings::boundedMix(start, length);
    pl.setMixStart(mix.start);
    pl.setMixLength(mix.length);
}

void MainForm::readFastKeys() {
    for (int i = 0; i < 10; ++i)
        p_.display.FastKeys[static_cast<std::size_t>(i)] =
            settings::read(p_.store, settings::kFastKeys[static_cast<std::size_t>(i)]);
}

// Values that were never set before: one that does not convert leaves 0.
void MainForm::readRecentRule() {
    player::Player& pl = p_.player;
    pl.setRecentAfterCount(settings::read(p_.store, settings::kRecentAfterCount).value_or(0));
    pl.setRecentMaxAgeDays(settings::read(p_.store, settings::kRecentMaxAgeDays).value_or(0));
    if (auto on = storedRecentRule(p_.store)) skipOnFailure([&] { pl.setRecentRuleEnabled(*on); });
}

// The mix on the music: each part off, and the classic fade, unless stored otherwise.
void MainForm::readMixOnTheMusic() {
    player::MixOptions o;
    o.smartMix = settings::read(p_.store, settings::kSmartMix).value_or(false);
    o.curve = player::fadeCurveFromText(settings::read(p_.store, settings::kFadeCurve))
                  .value_or(player::FadeCurve::Db);
    o.loudnessMatch = settings::read(p_.store, settings::kLoudnessMatch).value_or(false);
    o.beatMix = settings::read(p_.store, settings::kBeatMix).value_or(false);
    o.gapless = settings::read(p_.store, settings::kGapless).value_or(false);
    p_.player.setMixOptions(o);
}

void MainForm::restoreFolder() {
    library::FolderBrowser& browser = p_.browser;
    const QString folder = storedFolder(p_.store, browser.currentDirectory);
    browser.setFolderBoxPath(folder);
    browser.volumeRoot = library::FolderBrowser::volumeOf(browser.folderBoxPath);
    const QString asked = QDir::cleanPath(QDir(browser.currentDirectory).absoluteFilePath(folder));
    if (!p_.list.playlistMode && p_.list.folderOfLister != asked) {
        unlistedStoredFolder_ = folder;
        standInFolder_ = p_.list.folderOfLister;
    }
}

void MainForm::restoreMode() {
    const QString text = storedModeText(p_.store);
    skipOnFailure([&] { p_.player.restoreMode(text); });
}

void MainForm::resetRequests() {
    p_.player.clearAdvanceRequests();
    appliedCommandLine.clear();
    commandFileFound = false;
}

QString storedListerPattern(const platform::SettingsStore& store) {
    return settings::read(store, settings::kListerPattern, library::kDefaultListerPattern);
}

QString storedFolder(const platform::SettingsStore& store, const QString& currentDirectory) {
    return settings::read(store, settings::kFolder, currentDirectory);
}

QString storedModeText(const platform::SettingsStore& store) {
    return settings::read(store, settings::kPlayMode);
}

std::optional<bool> storedRecentRule(const platform::SettingsStore& store) {
    return settings::read(store, settings::kRecentRuleEnabled);
}

StartMoment StartMoment::readFrom(const platform::Clock& clock) {
    return {clock.secondsSinceMidnight(), clock.todaySerial()};
}

float warmUpRandom(platform::Random& random, const StartMoment& moment) {
    const auto mark = static_cast<float>(static_cast<float>(moment.secondsSinceMidnight) +
                                         static_cast<float>(moment.todaySerial));
    for (int i = 1; static_cast<float>(i) <= mark; ++i) random.next();
    return mark;
}

// The generator is never seeded: a number of values that depends on the moment of start-up is
// drawn and thrown away instead.
void MainForm::warmUpRandom() {
    warmUpMark = app::warmUpRandom(p_.random, startedAt_.value_or(StartMoment::readFrom(p_.clock)));
}

void MainForm::clearListCursor() {
    p_.list.setListIndex(-1);
}

LoadResult MainForm::startFromCommandLine(const QString& commandLine) {
    appliedCommandLine = commandLine;
    p_.player.clearAdvanceRequests();
    return applyCommandLine();
}

void MainForm::readStoredPlaylist() {
    p_.list.importedPlaylist = library::storedPlaylist(p_.store);
}

void MainForm::resetDecks() {
    skipOnFailure([&] { p_.player.resetDeckA(); });
    skipOnFailure([&] { p_.player.resetDeckB(); });
}

void MainForm::importPlaylist() {
    if (h_.openPlaylist) h_.openPlaylist();
}

// Single waits for a double click; the other modes start a song at once.
void MainForm::startFirstSong() {
    if (p_.player.state().Mode != player::PlayMode::Single)
        skipOnFailure([&] { p_.player.startNextSong(); });
}

void MainForm::activate() {
    skipOnFailure([&] {
        if (h_.focusList) h_.focusList();
        p_.browser.folderBoxVisible = false;
        if (h_.addTrayIcon) h_.addTrayIcon();
    });
}

void MainForm::saveFirstStartSettings() {
    saveMainSettings(p_.store, currentMainSettings(p_.player, p_.display, p_.list));
}

}  // namespace app
