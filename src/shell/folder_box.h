#pragma once
// The folder tree Dir1, shown on demand. It loads the file system only when first shown, so
// start-up does not pay for it.
#include <QTreeView>

class QFileSystemModel;

namespace shell {

class FolderTree : public QTreeView {
    Q_OBJECT
  public:
    explicit FolderTree(QWidget* parent);
    // Shows `folder` as the current folder (loading the model the first time).
    void showFolder(const QString& folder);
    QString folderAt(const QModelIndex& index) const;

  private:
    void ensureModel();
    QFileSystemModel* model_ = nullptr;
};

}  // namespace shell
