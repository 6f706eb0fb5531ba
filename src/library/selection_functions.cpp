/*
 * Changes a FileList's selection, played flags and entries for the main window. Selecting and
 * removing first fill a vector with one flag per row, then hand it to the list in a single call.
 * Selecting the unplayed entries finishes later, from a timer, so the list must still exist when
 * the pause ends; the other functions are done when they return.
 */
#include "library/selection_functions.h"

#include <utility>
#include <vector>

#include "library/file_list.h"
#include "library/marked_files.h"
#include "platform/dialogs.h"
#include "platform/settings_store.h"
#include "platform/settings_values.h"
#include "platform/timers.h"

namespace library {

void selectUnplayed(FileList& list, platform::Timers& timers, std::function<void()> done) {
    list.visible = false;
    list.savedListIndex = list.listIndex();
    timers.after(kSelectionPause, [&list, done = std::move(done)] {
        // Counted again: events during the pause may have changed the list.
        std::vector<bool> unplayed(static_cast<std::size_t>(list.count()));
        for (int i = 0; i < list.count(); ++i)
            unplayed[static_cast<std::size_t>(i)] = !list.played(i);
        list.setSelection(unplayed);
        list.visible = true;
        list.requestFocus();
        list.setListIndex(list.savedListIndex);
        if (done) done();
    });
}

namespace {

void tagSelected(FileList& list, bool played) {
    if (list.count() == 0) return;
    for (int i : list.selectedIndices()) list.setPlayed(i, played);
    // Comes after the flags: a current entry that was not selected becomes selected but keeps its
    // played flag. A negative index means no current entry.
    if (list.listIndex() >= 0) list.setSelected(list.listIndex(), true);
}

}  // namespace

void tagPlayed(FileList& list) {
    tagSelected(list, true);
}
void tagUnplayed(FileList& list) {
    tagSelected(list, false);
}

void removeSelectedEntries(RemoveContext& ctx) {
    FileList& list = ctx.list;
    bool mark = false;
    const QString setting = ctx.store.get(QStringLiteral("Blendwave"), QStringLiteral("Setting"),
                                          QStringLiteral("mark_for_deletion"), QStringLiteral("0"));
    // A setting that does not read as a boolean counts as off: no question, nothing marked.
    if (platform::readBoolean(setting).value_or(false))
        mark = ctx.dialogs.askYesNo(kMarkQuestion, platform::kAppTitle, /*defaultNo=*/true);

    list.visible = false;
    // Counted after the question is answered, so the flags fit the list as it is then.
    const int n = list.count();
    std::vector<bool> remove(static_cast<std::size_t>(n));
    for (int i = n - 1; i >= 0; --i) {
        if (!list.isSelected(i)) continue;
        // The path is read while the row still exists; rows go only in removeWhere.
        if (mark) ctx.marked.add(list.pathOf(i));
        remove[static_cast<std::size_t>(i)] = true;
    }
    list.removeWhere(remove);
    list.visible = true;
}

void selectByFastKey(FileList& list, const QString& text) {
    if (text.isEmpty()) return;
    std::vector<bool> sel(static_cast<std::size_t>(list.count()));
    bool any = false;
    for (int i = 0; i < list.count(); ++i) {
        const bool match = list.entry(i).startsWith(text, Qt::CaseSensitive);
        // Rows already selected stay in, since setSelection takes the whole new selection.
        sel[static_cast<std::size_t>(i)] = list.isSelected(i) || match;
        any = any || match;
    }
    if (any) list.setSelection(sel);
}

}  // namespace library
