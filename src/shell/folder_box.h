#pragma once
// The folder tree beside the volume box, shown on demand. It loads the file system only when first
// shown, so start-up does not pay for it.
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

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void ensureModel();
    // Makes the folder asked for current and brings it into view.
    void reveal();

    QFileSystemModel* model_ = nullptr;
    // The folder to keep in view while the model loads the folders around it in the background
    // (their rows arrive later and would push it out of view); cleared once the user acts.
    QString pending_;
};

}  // namespace shell
