/*
 * Copies selection and current entry between a FileList and a Qt selection model. The two free
 * functions each overwrite one side with the other; SelectionSync ties them to the change signals
 * of both sides. Its busy_ flag stops a copy from setting off the opposite one.
 */
#include "library/selection_sync.h"

#include <QItemSelectionModel>
#include <algorithm>
#include <vector>

#include "library/file_list.h"

namespace library {

void pushSelection(const FileList& list, QItemSelectionModel& selection) {
    const QAbstractItemModel* model = selection.model();
    if (!model) return;
    // The list and the model may differ in length for a moment; the smaller count keeps each index
    // valid in both.
    const int n = std::min(list.count(), model->rowCount());
    QItemSelection ranges;
    for (int i = 0; i < n;) {
        if (!list.isSelected(i)) {
            ++i;
            continue;
        }
        // Extends j to the end of the run: selected rows 2, 3, 4 and 7 become the ranges 2-4 and
        // 7-7.
        int j = i;
        while (j + 1 < n && list.isSelected(j + 1)) ++j;
        ranges.select(model->index(i, 0), model->index(j, 0));
        i = j + 1;
    }
    selection.select(ranges, QItemSelectionModel::ClearAndSelect);
    const int current = list.listIndex();
    // NoUpdate moves the current index without changing the selection just made.
    selection.setCurrentIndex(
        current >= 0 && current < n ? model->index(current, 0) : QModelIndex(),
        QItemSelectionModel::NoUpdate);
}

void pullSelection(const QItemSelectionModel& selection, FileList& list) {
    std::vector<bool> on(static_cast<std::size_t>(list.count()));
    for (const QItemSelectionRange& r : selection.selection()) {
        for (int row = std::max(0, r.top()); row <= r.bottom() && row < list.count(); ++row)
            on[static_cast<std::size_t>(row)] = true;
    }
    list.setSelection(on);
    const QModelIndex current = selection.currentIndex();
    list.setListIndex(current.isValid() && current.row() < list.count() ? current.row() : -1);
}

SelectionSync::SelectionSync(FileList& list, QItemSelectionModel& selection, QObject* parent)
    : QObject(parent), list_(list), selection_(selection) {
    connect(&list_, &FileList::selectionChanged, this, &SelectionSync::push);
    connect(&selection_, &QItemSelectionModel::selectionChanged, this, &SelectionSync::pull);
    connect(&selection_, &QItemSelectionModel::currentChanged, this, &SelectionSync::pull);
    // A reset clears the view's selection while the list may keep one (an appended entry).
    if (selection_.model())
        connect(selection_.model(), &QAbstractItemModel::modelReset, this, &SelectionSync::push);
    // The list wins at the start: whatever the view had selected is replaced.
    push();
}

void SelectionSync::push() {
    if (busy_) return;
    // Without the flag, the signal from select() would run pull() before the current index is set,
    // writing the old one back into the list.
    busy_ = true;
    pushSelection(list_, selection_);
    busy_ = false;
}

void SelectionSync::pull() {
    if (busy_) return;
    busy_ = true;
    pullSelection(selection_, list_);
    busy_ = false;
}

}  // namespace library
