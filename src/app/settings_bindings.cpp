/*
 * Builds the set of values and callbacks through which the settings dialog reads and changes the
 * player, the display and the list. Edits go through the player's own setters, so their side
 * effects happen as they would elsewhere. The player and the list are captured by reference and
 * must outlive the returned bindings.
 */
#include "app/settings_bindings.h"

#include "library/file_list.h"
#include "player/player.h"
#include "shell/main_form_state.h"

namespace app {

SettingsBindings bindSettings(player::Player& pl, shell::MainFormState& display,
                              const library::FileList& list, platform::SettingsStore& store,
                              std::function<void()> hideMainWindow,
                              std::function<void()> showMainWindow, platform::Dialogs* dialogs) {
    const player::PlayerState& s = pl.state();
    // The recent-file rule takes effect at once: switching it, or changing the age of a recent
    // file while it is on, scans the list again.
    auto setMaxAge = [&pl](std::int16_t days) {
        pl.setRecentMaxAgeDays(days);
        // Setting the rule to true again is what triggers the rescan; while it is off, the new age
        // is just kept for later.
        if (pl.state().RecentRuleEnabled) pl.setRecentRuleEnabled(true);
    };
    // The order must match SettingsBindings exactly. Swapping neighbours of one type, such as the
    // two mix setters taking a float, would still compile and exchange length with start.
    return SettingsBindings{s.MixLength,
                            s.MixStart,
                            display.FastKeys,
                            s.RecentAfterCount,
                            s.RecentMaxAgeDays,
                            s.RecentRuleEnabled,
                            [&pl] { return pl.storedModeText(); },
                            s.ShowElapsed,
                            display.TimeColorIndex,
                            s.LoopOn,
                            [&list] { return list.folderOfLister; },
                            [&pl](float v) { pl.setMixLength(v); },
                            [&pl](float v) { pl.setMixStart(v); },
                            [&pl](std::int16_t v) { pl.setRecentAfterCount(v); },
                            setMaxAge,
                            [&pl](bool on) { pl.setRecentRuleEnabled(on); },
                            store,
                            std::move(hideMainWindow),
                            std::move(showMainWindow),
                            s.Options,
                            [&pl](const player::MixOptions& o) { pl.setMixOptions(o); },
                            dialogs};
}

}  // namespace app
