/*
 * Presents the list to a view as flat rows without a copy of its own: rowCount and data read the
 * FileList each time, and its two change signals open and close a model reset.
 */
#include "library/file_list_model.h"

#include "library/file_list.h"

namespace library {

FileListModel::FileListModel(FileList& list, QObject* parent)
    : QAbstractListModel(parent), list_(list) {
    connect(&list_, &FileList::entriesAboutToChange, this, [this] { beginResetModel(); });
    connect(&list_, &FileList::entriesChanged, this, [this] { endResetModel(); });
}

// A valid parent has no children, which keeps the list flat.
int FileListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : list_.count();
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return list_.entry(index.row());
    return {};
}

}  // namespace library
