/*
 * Checks that the item model repeats what the list holds after each change, and that selection and
 * current row travel both ways between the list and a Qt selection model. In each test the list
 * comes first, then the model on it, then the selection on the model, so that they are destroyed
 * in the reverse order.
 */
#include <gtest/gtest.h>
#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QSignalSpy>

#include "library/file_list.h"
#include "library/file_list_model.h"
#include "library/selection_sync.h"

using namespace library;

TEST(FileListModel, FollowsTheListUnderTester) {
    FileList list;
    FileListModel model(list);
    // In Fatal mode a breach of the model contract during the changes below aborts the run instead
    // of only logging.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

    list.setEntries({"a.mp3", "b.mp3", "c.mp3"});
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.data(model.index(1, 0)).toString(), "b.mp3");
    list.append("d.mp3");
    EXPECT_EQ(model.data(model.index(3, 0)).toString(), "d.mp3");
    // True marks a row to remove: rows 0 and 2 go, b and d stay, and b moves up to row 0.
    list.removeWhere({true, false, true, false});
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), "b.mp3");
    EXPECT_FALSE(model.data(model.index(5, 0)).isValid());
    // One reset each for setEntries, append and removeWhere; clear() comes after the count.
    EXPECT_EQ(resets.count(), 3);
    list.clear();
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(SelectionSync, BothDirections) {
    FileList list;
    FileListModel model(list);
    QItemSelectionModel selection(&model);
    list.setEntries({"a", "b", "c", "d", "e"});
    SelectionSync sync(list, selection);

    // Logic to view.
    list.setSelected(1, true);
    list.setSelected(2, true);
    list.setSelected(4, true);
    list.setListIndex(2);
    EXPECT_EQ(selection.selectedRows().size(), 3);
    EXPECT_TRUE(selection.isRowSelected(4, {}));
    EXPECT_EQ(selection.currentIndex().row(), 2);

    // View to logic.
    selection.select(model.index(0, 0), QItemSelectionModel::ClearAndSelect);
    // Select adds row 3 to the row 0 left by ClearAndSelect, and the list's index follows the
    // current row.
    selection.setCurrentIndex(model.index(3, 0), QItemSelectionModel::Select);
    EXPECT_EQ(list.selectedIndices(), (std::vector<int>{0, 3}));
    EXPECT_EQ(list.listIndex(), 3);

    // A reset of the model keeps the list's selection in the view.
    list.append("f");
    // A Qt selection model forgets its selection on a reset, so these rows must have been put back
    // from the list.
    EXPECT_TRUE(selection.isRowSelected(0, {}));
    EXPECT_TRUE(selection.isRowSelected(3, {}));
    EXPECT_EQ(list.selectedIndices(), (std::vector<int>{0, 3}));
}

TEST(SelectionSync, PushOfLargeListUsesRanges) {
    FileList list;
    FileListModel model(list);
    QItemSelectionModel selection(&model);
    QStringList many;
    for (int i = 0; i < 10000; ++i) many << QString::number(i);
    list.setEntries(many);
    std::vector<bool> sel(10000);
    // Blocks of 100 rows alternate, starting selected: 0-99, 200-299 and so on, which makes 10000
    // / 200 = 50 ranges.
    for (int i = 0; i < 10000; ++i) sel[static_cast<std::size_t>(i)] = (i / 100) % 2 == 0;
    list.setSelection(sel);
    pushSelection(list, selection);
    EXPECT_EQ(selection.selection().size(), 50);
    FileList back;
    back.setEntries(many);
    pullSelection(selection, back);
    EXPECT_EQ(back.selectedIndices(), list.selectedIndices());
}
