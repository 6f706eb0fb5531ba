#pragma once
// The "Selection functions" of the main window: select the unplayed entries, tag the selection
// as played or unplayed, and remove the selection (optionally marking its files for deletion).
#include <QString>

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

// PauseBriefly: 0.1 s in which events (timer ticks, input) keep running.
void PauseBriefly(platform::Timers& timers);

// Selects exactly the entries not played; the current entry is kept.
void selunp_Click(FileList& list, platform::Timers& timers);
// Played flag -1 (tag) or 0 (untag) for every selected entry; then the current entry is
// selected as well.
void tag_Click(FileList& list);
void untag_Click(FileList& list);

struct RemoveContext {
    FileList& list;
    platform::Dialogs& dialogs;
    const platform::SettingsStore& store;
    MarkedFiles& marked;
};
// remove_Click and the Delete key. When "mark_for_deletion" is on, asks whether to mark the
// files (No by default) and appends their paths, last entry first; then removes the selected
// entries, the played flags moving up with the entries that stay.
void RemoveSelectedEntries(RemoveContext& ctx);

// Adds every entry whose text begins with `text` (case-sensitive) to the selection; an empty
// text selects nothing.
void selectByFastKey(FileList& list, const QString& text);

}  // namespace library
