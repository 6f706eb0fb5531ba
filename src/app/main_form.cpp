#include "app/main_form.h"

#include <QDir>

#include "app/mix_bounds.h"
#include "app/settings_keys.h"
#include "app/startup_timing.h"
#include "library/file_list.h"
#include "library/folder_browser.h"
#include "library/marked_files.h"
#include "library/playlist_actions.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "platform/settings_store.h"
#include "platform/settings_values.h"
#include "platform/skip_on_failure.h"
#include "player/player.h"
#include "shell/main_form_state.h"

namespace app {

using namespace keys;
using platform::skipOnFailure;

namespace {

template <class T>
void assignIf(T& field, const std::optional<T>& v) {
    if (v) field = *v;
}

}  // namespace

MainForm::MainForm(FormParts parts, FormHooks hooks) : p_(parts), h_(std::move(hooks)) {}

// One named step per line, in the order the program has always started. A step that may fail
// is skipped and the next one runs.
LoadResult MainForm::Form_Load(const QString& commandLine) {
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
    if (!SettingsFound) skipOnFailure([&] { Command6_Click(); });
    readStoredPlaylist();
    resetDecks();
    if (!p_.list.importedPlaylist.isEmpty()) skipOnFailure([&] { importPlaylist(); });
    startFirstSong();
    markStartup("first song started");
    return LoadResult::Show;
}

QString MainForm::stored(const char* key, const char* fallback) const {
    return p_.store.get(kMain, kSetting, QString::fromLatin1(key), QString::fromLatin1(fallback));
}

QString MainForm::storedOwn(const QString& key, const QString& fallback) const {
    return p_.store.get(kBlendwave, kSetting, key, fallback);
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
    p_.player.setMix(10, 3);
    skipOnFailure([&] { p_.player.selectMode(player::PlayMode::Single); });
}

// No stored colour means a first start: the settings are saved once start-up is over.
void MainForm::readStoredColour() {
    SettingsFound = true;
    assignIf(p_.display.TimeColorIndex, platform::readColourIndex(stored("color", "-1")));
    if (p_.display.TimeColorIndex == -1) {
        p_.display.TimeColorIndex = 2;
        SettingsFound = false;
    }
    shell::applyTimeColour(p_.display);
}

void MainForm::readStoredElapsed() {
    if (auto on = platform::readBoolean(stored("ti", "0"))) p_.player.setShowElapsed(*on);
}

// A text that reads as no boolean keeps the box as it is.
void MainForm::readStoredLoop() {
    player::Player& pl = p_.player;
    pl.setLoop(platform::readBoolean(stored("lo", "0")).value_or(pl.state().LoopOn));
}

// A value that does not convert keeps what was there; one out of the settings dialog's bounds
// takes the nearest bound, so no fade, wait or timer is asked for a length it cannot hold.
void MainForm::readStoredMix() {
    player::Player& pl = p_.player;
    double start = pl.state().MixStart, length = pl.state().MixLength;
    assignIf(start, platform::readNumber(stored("fadem", "10")));
    assignIf(length, platform::readNumber(stored("fadelen", "5")));
    const MixTiming mix = boundedMix(start, length);
    pl.setMixStart(mix.start);
    pl.setMixLength(mix.length);
}

void MainForm::readFastKeys() {
    for (int i = 0; i < 10; ++i)
        p_.display.FastKeys[static_cast<std::size_t>(i)] =
            storedOwn(QStringLiteral("key%1").arg(i), QString::number(i));
}

// Values that were never set before: one that does not convert leaves 0.
void MainForm::readRecentRule() {
    player::Player& pl = p_.player;
    pl.setRecentAfterCount(platform::readWholeNumber(storedOwn("frmaant", "5")).value_or(0));
    pl.setRecentMaxAgeDays(platform::readWholeNumber(storedOwn("frmday", "30")).value_or(0));
    if (auto on = storedRecentRule(p_.store)) skipOnFailure([&] { pl.setRecentRuleEnabled(*on); });
}

// The mix on the music: each part off, and the classic fade, unless stored otherwise.
void MainForm::readMixOnTheMusic() {
    player::MixOptions o;
    o.smartMix = platform::readBoolean(storedOwn("smartmix", "False")).value_or(false);
    o.curve = player::fadeCurveFromText(storedOwn("curve", "db")).value_or(player::FadeCurve::Db);
    o.loudnessMatch = platform::readBoolean(storedOwn("loudness", "False")).value_or(false);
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
    CommandLine.clear();
    CommandFileFound = false;
}

QString storedListerPattern(const platform::SettingsStore& store) {
    return store.get(kBlendwave, kSetting, library::kListerPatternKey,
                     library::kDefaultListerPattern);
}

QString storedFolder(const platform::SettingsStore& store, const QString& currentDirectory) {
    return store.get(kSonodrive, kPath, QStringLiteral("path"), currentDirectory);
}

QString storedModeText(const platform::SettingsStore& store) {
    return store.get(kMain, kSetting, QStringLiteral("setting"), QStringLiteral("3"));
}

std::optional<bool> storedRecentRule(const platform::SettingsStore& store) {
    return platform::readBoolean(store.get(kBlendwave, kSetting, QStringLiteral("enabl"), "0"));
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
    TimerMark = app::warmUpRandom(p_.random, startedAt_.value_or(StartMoment::readFrom(p_.clock)));
}

void MainForm::clearListCursor() {
    p_.list.setListIndex(-1);
}

LoadResult MainForm::startFromCommandLine(const QString& commandLine) {
    CommandLine = commandLine;
    p_.player.clearAdvanceRequests();
    return ApplyCommandLine();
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

void MainForm::Form_Activate() {
    skipOnFailure([&] {
        if (h_.focusList) h_.focusList();
        p_.browser.folderBoxVisible = false;
        if (h_.addTrayIcon) h_.addTrayIcon();
    });
}

void MainForm::Command6_Click() {
    platform::SettingsStore& s = p_.store;
    const player::PlayerState& pl = p_.player.state();
    s.save(kSonodrive, kPath, QStringLiteral("path"), p_.list.folderOfLister);
    s.save(kMain, kSetting, QStringLiteral("setting"), p_.player.storedModeText());
    s.save(kMain, kSetting, QStringLiteral("fadelen"), platform::writeDecimal(pl.MixLength));
    s.save(kMain, kSetting, QStringLiteral("fadem"), platform::writeDecimal(pl.MixStart));
    s.save(kMain, kSetting, QStringLiteral("ti"), platform::writeBoolean(pl.ShowElapsed));
    s.save(kMain, kSetting, QStringLiteral("color"),
           platform::writeColourIndex(p_.display.TimeColorIndex));
    s.save(kMain, kSetting, QStringLiteral("lo"), platform::writeBoolean(pl.LoopOn));
}

}  // namespace app
