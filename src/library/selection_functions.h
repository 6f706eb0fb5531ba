#pragma once
// The "Selection functions" of the main window: select the unplayed entries, tag the selection
// as played or unplayed, and remove the selection (optionally marking its files for deletion).
#include <QString>
#include <functional>

namespace platform {
class Dialogs;
class SettingsStore;
class Timers;
}  // namespace platform

namespace library {

class FileList;
struct MarkedFiles;

inline const QString kMarkQuestion =
    QStringLiteral("Mark selected files for deletion, when closing program?");

// Seconds the list stays hidden before the unplayed entries are selected; events (timer ticks,
// input) keep running meanwhile.
inline constexpr double kSelectionPause = 0.1;

// Selects exactly the entries not played; the current entry is kept. Hides the list and returns;
// the selection is made kSelectionPause later from the event loop, then `done` is called.
void selectUnplayed(FileList& list, platform::Timers& timers, std::function<void()> done = {});
// Sets (tag) or clears (untag) the played flag of every selected entry; then the current entry
// is selected as well.
void tagPlayed(FileList& list);
void tagUnplayed(FileList& list);

struct RemoveContext {
    FileList& list;
    platform::Dialogs& dialogs;
    const platform::SettingsStore& store;
    MarkedFiles& marked;
};
// The menu's removal and the Delete key. When "mark_for_deletion" is on, asks whether to mark the
// files (No by default) and appends their paths, last entry first; then removes the selected
// entries, the played flags moving up with the entries that stay.
void removeSelectedEntries(RemoveContext& ctx);

// Adds every entry whose text begins with `text` (case-sensitive) to the selection; an empty
// text selects nothing.
void selectByFastKey(FileList& list, const QString& text);

}  // namespace library
