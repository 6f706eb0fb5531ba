#pragma once
// The FileList as a list model for a list view: one row per entry, the entry text as its
// display text. Replacing, adding or removing entries resets the model (a rebuild of 10,000
// rows is one reset, not 10,000 signals).
#include <QAbstractListModel>

namespace library {

class FileList;

class FileListModel : public QAbstractListModel {
    Q_OBJECT
  public:
    explicit FileListModel(FileList& list, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    FileList& list() const { return list_; }

  private:
    FileList& list_;
};

}  // namespace library
