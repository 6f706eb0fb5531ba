#include "app/main_form.h"

#include <QDir>
#include <cmath>

#include "app/settings_keys.h"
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

LoadResult MainForm::Form_Load(const QString& commandLine) {
    player::Player& pl = p_.player;
    library::FileList& list = p_.list;
    const platform::SettingsStore& store = p_.store;
    auto main = [&](const char* key, const char* def) {
        return store.get(kMain, kSetting, QString::fromLatin1(key), QString::fromLatin1(def));
    };
    auto blendwave = [&](const QString& key, const QString& def) {
        return store.get(kBlendwave, kSetting, key, def);
    };

    pl.BaseVolume = -500;  // 1
    skipOnFailure([&] {
        if (h_.loadSkinFile) h_.loadSkinFile();
    });                                                     // 2
    p_.display.Label11Caption += QStringLiteral(" v%1.%2")  // 3
                                     .arg(BLENDWAVE_VERSION_MAJOR)
                                     .arg(BLENDWAVE_VERSION_MINOR);
    p_.marked.paths = QStringList{QString(), QString()};                          // 4
    p_.cdb.folder = p_.browser.currentDirectory;                                  // 5
    pl.Label4Text = QStringLiteral("00:00");                                      // 6
    skipOnFailure([&] { p_.browser.Dir1_Change(p_.browser.currentDirectory); });  // 7
    pl.TimeText = QStringLiteral("00:00");                                        // 8
    CommandLine.clear();
    pl.HScroll1.min = 1;  // 9
    // 10: the player created both decks' graphs when it was built.
    pl.MixLength = 3;  // 11
    pl.FadeLength = pl.MixLength;
    pl.MixStart = 10;
    skipOnFailure([&] { pl.selectOption(1); });                                           // 12
    SettingsFound = true;                                                                 // 13
    assignIf(p_.display.TimeColorIndex, platform::readColourIndex(main("color", "-1")));  // 14
    if (p_.display.TimeColorIndex == -1) {                                                // 15
        p_.display.TimeColorIndex = 2;
        SettingsFound = false;
    }
    shell::applyTimeColour(p_.display);                                // 16
    assignIf(pl.ShowElapsed, platform::readBoolean(main("ti", "0")));  // 17
    assignIf(pl.LoopOn, platform::readBoolean(main("lo", "0")));       // 18
    if (pl.LoopOn) skipOnFailure([&] { pl.setCheck1(1); });
    assignIf(pl.MixStart, platform::readDecimal(main("fadem", "10")));  // 19
    assignIf(pl.MixLength, platform::readDecimal(main("fadelen", "5")));
    for (int i = 0; i < 10; ++i)  // 20
        p_.display.FastKeys[static_cast<std::size_t>(i)] =
            blendwave(QStringLiteral("key%1").arg(i), QString::number(i));
    // Fields that were never set before: a value that does not convert leaves 0.
    pl.RecentAfterCount = 0;
    pl.RecentMaxAgeDays = 0;
    assignIf(pl.RecentAfterCount, platform::readWholeNumber(blendwave("frmaant", "5")));  // 21
    assignIf(pl.RecentMaxAgeDays, platform::readWholeNumber(blendwave("frmday", "30")));
    if (auto on = platform::readBoolean(blendwave("enabl", "0")))
        skipOnFailure([&] { pl.setRecentRuleEnabled(*on); });
    skipOnFailure([&] {  // 22
        p_.browser.setDir1Path(
            store.get(kSonodrive, kPath, QStringLiteral("path"), p_.browser.currentDirectory));
        p_.browser.Drive1 = library::FolderBrowser::volumeOf(p_.browser.Dir1Path);
    });
    pl.PlayMode = main("setting", "3");  // 23
    skipOnFailure([&] {
        if (pl.PlayMode == "1") pl.selectOption(1);
        if (pl.PlayMode == "2") pl.selectOption(2);
        if (pl.PlayMode == "3") pl.selectOption(3);
    });
    pl.SuppressAdvance = false;  // 24
    pl.NextRequested = false;
    CommandFileFound = false;
    warmUpRandom();                                     // 25
    list.ListCount = static_cast<float>(list.count());  // 26
    list.setListIndex(-1);
    skipOnFailure([&] { pl.Check1_Click(); });  // 27

    if (!commandLine.isEmpty()) {  // 28
        CommandLine = commandLine;
        pl.NextRequested = false;
        pl.SuppressAdvance = false;
        return ApplyCommandLine();
    }
    if (!SettingsFound) skipOnFailure([&] { Command6_Click(); });  // 29.1
    list.ImportedPlaylist = library::storedPlaylist(store);        // 29.2
    skipOnFailure([&] { pl.ResetDeckA(); });                       // 29.3
    skipOnFailure([&] { pl.ResetDeckB(); });
    if (!list.ImportedPlaylist.isEmpty())  // 29.4
        skipOnFailure([&] {
            if (h_.open_Click) h_.open_Click();
        });
    if (pl.SelectedOption != 1) skipOnFailure([&] { pl.PlayNextSong(); });  // 29.5
    return LoadResult::Show;
}

// The generator is never seeded: a number of values that depends on the moment of start-up is
// drawn and thrown away instead.
void MainForm::warmUpRandom() {
    player::Player& pl = p_.player;
    TimerMark = static_cast<float>(static_cast<float>(p_.clock.secondsSinceMidnight()) +
                                   static_cast<float>(p_.clock.todaySerial()));
    for (pl.LoopIndex = 1; pl.LoopIndex <= TimerMark; pl.LoopIndex += 1)
        pl.RandomIndex = static_cast<float>(std::floor(p_.random.next() * 10));
}

void MainForm::Form_Activate() {
    try {
        if (h_.focusList) h_.focusList();
        p_.browser.Dir1Visible = false;
        if (h_.addTrayIcon) h_.addTrayIcon();
    } catch (...) {
    }
}

void MainForm::Command6_Click() {
    platform::SettingsStore& s = p_.store;
    const player::Player& pl = p_.player;
    s.save(kSonodrive, kPath, QStringLiteral("path"), p_.list.folderOfLister);
    s.save(kMain, kSetting, QStringLiteral("setting"), pl.PlayMode);
    s.save(kMain, kSetting, QStringLiteral("fadelen"), platform::writeDecimal(pl.MixLength));
    s.save(kMain, kSetting, QStringLiteral("fadem"), platform::writeDecimal(pl.MixStart));
    s.save(kMain, kSetting, QStringLiteral("ti"), platform::writeBoolean(pl.ShowElapsed));
    s.save(kMain, kSetting, QStringLiteral("color"),
           platform::writeColourIndex(p_.display.TimeColorIndex));
    s.save(kMain, kSetting, QStringLiteral("lo"), platform::writeBoolean(pl.LoopOn));
}

}  // namespace app
