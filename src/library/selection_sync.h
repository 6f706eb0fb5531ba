#pragma once
// Keeps a view's selection model and the FileList's selection and current entry the same, in
// both directions: what the logic selects shows in the view, and what the user selects in the
// view is what the logic sees.
#include <QObject>

class QItemSelectionModel;

namespace library {

class FileList;

// The list's selection and current entry into the selection model, as whole ranges.
void pushSelection(const FileList& list, QItemSelectionModel& selection);
// The selection model's selection and current row into the list.
void pullSelection(const QItemSelectionModel& selection, FileList& list);

class SelectionSync : public QObject {
    Q_OBJECT
  public:
    // `selection` must belong to a model that shows `list` (a FileListModel).
    SelectionSync(FileList& list, QItemSelectionModel& selection, QObject* parent = nullptr);

  private:
    void push();
    void pull();

    FileList& list_;
    QItemSelectionModel& selection_;
    bool busy_ = false;  // a push or pull is running: the other direction's signals are its echo
};

}  // namespace library
