#include "library/selection_functions.h"

#include <vector>

#include "library/file_list.h"
#include "library/marked_files.h"
#include "platform/dialogs.h"
#include "platform/settings_table.h"
#include "platform/timers.h"

namespace library {

void PauseBriefly(platform::Timers& timers) {
    timers.wait(0.1);
}

void selunp_Click(FileList& list, platform::Timers& timers) {
    list.ListCount = static_cast<float>(list.count());
    list.visible = false;
    list.SavedListIndex = static_cast<float>(list.listIndex());
    PauseBriefly(timers);
    // Counted again: events during the pause may have changed the list.
    std::vector<bool> unplayed(static_cast<std::size_t>(list.count()));
    for (int i = 0; i < list.count(); ++i)
        unplayed[static_cast<std::size_t>(i)] = list.played(i) == kNo;
    list.setSelection(unplayed);
    list.visible = true;
    list.requestFocus();
    list.setListIndex(static_cast<int>(list.SavedListIndex));
}

namespace {

void tagSelected(FileList& list, std::int16_t value) {
    if (list.count() == 0) return;
    for (int i : list.selectedIndices()) list.setPlayed(i, value);
    if (list.listIndex() >= 0) list.setSelected(list.listIndex(), true);
}

}  // namespace

void tag_Click(FileList& list) {
    tagSelected(list, kYes);
}
void untag_Click(FileList& list) {
    tagSelected(list, kNo);
}

void RemoveSelectedEntries(RemoveContext& ctx) {
    FileList& list = ctx.list;
    bool mark = false;
    if (platform::settings::read(ctx.store, platform::settings::kMarkForDeletion).value_or(false))
        mark = ctx.dialogs.askYesNo(kMarkQuestion, platform::kAppTitle, /*defaultNo=*/true);

    list.visible = false;
    const int n = list.count();
    std::vector<bool> remove(static_cast<std::size_t>(n));
    for (int i = n - 1; i >= 0; --i) {
        if (!list.isSelected(i)) continue;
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
        sel[static_cast<std::size_t>(i)] = list.isSelected(i) || match;
        any = any || match;
    }
    if (any) list.setSelection(sel);
}

}  // namespace library
