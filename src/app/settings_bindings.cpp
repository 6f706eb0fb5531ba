/*
 * Connects the settings dialog to the running player and the main window's display state. Reads
 * build a fresh snapshot on each call, and edits go straight to the player's setters or the
 * display's fields, so no second copy of a setting is kept here.
 */
#include "app/settings_bindings.h"

#include "library/file_list.h"
#include "player/player.h"
#include "shell/main_form_state.h"

namespace app {

MainSettings currentMainSettings(const player::Player& pl, const shell::MainFormState& display,
                                 const library::FileList& list) {
    const player::PlayerState& s = pl.state();
    // Filled by position in the order MainSettings declares its fields; mixLength and mixStart are
    // both float, so swapping them would still compile.
    return {list.folderOfLister, pl.storedModeText(),    s.MixLength, s.MixStart,
            s.ShowElapsed,       display.TimeColorIndex, s.LoopOn};
}

// The returned functions hold references, so the player, display, list and store must outlive the
// host.
SettingsHost settingsHost(player::Player& pl, shell::MainFormState& display,
                          const library::FileList& list, platform::SettingsStore& store,
                          std::function<void()> hideMainWindow,
                          std::function<void()> showMainWindow, platform::Dialogs* dialogs) {
    auto current = [&pl, &display, &list] {
        const player::PlayerState& s = pl.state();
        SettingsValues v;
        v.main = currentMainSettings(pl, display, list);
        v.fastKeys = display.FastKeys;
        v.recentAfterCount = s.RecentAfterCount;
        v.recentMaxAgeDays = s.RecentMaxAgeDays;
        v.recentRuleEnabled = s.RecentRuleEnabled;
        v.mixOptions = s.Options;
        return v;
    };
    // The recent-file rule takes effect at once: switching it, or changing the age of a recent
    // file while it is on, scans the list again.
    auto setMaxAge = [&pl](std::int16_t days) {
        pl.setRecentMaxAgeDays(days);
        // The age is set before this call, so the new scan already uses it; with the rule off only
        // the number changes.
        if (pl.state().RecentRuleEnabled) pl.setRecentRuleEnabled(true);
    };
    return SettingsHost{
        current,
        [&pl](float v) { pl.setMixLength(v); },
        [&pl](float v) { pl.setMixStart(v); },
        [&display](std::size_t i, const QString& text) { display.FastKeys[i] = text; },
        [&pl](std::int16_t v) { pl.setRecentAfterCount(v); },
        setMaxAge,
        [&pl](bool on) { pl.setRecentRuleEnabled(on); },
        [&pl](const player::MixOptions& o) { pl.setMixOptions(o); },
        store,
        std::move(hideMainWindow),
        std::move(showMainWindow),
        dialogs};
}

}  // namespace app
