/*
 * Shows a folder in a tree whose file-system model is created on the first request. The folder
 * asked for is kept in pending_, and reveal runs again each time the model loads a directory or
 * changes its layout, until a press, the wheel, a key or hiding the tree clears it.
 */
#include "shell/folder_box.h"

#include <QFileSystemModel>
#include <QHeaderView>

namespace shell {

FolderTree::FolderTree(QWidget* parent) : QTreeView(parent) {
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setAnimated(false);
}

void FolderTree::ensureModel() {
    if (model_) return;
    model_ = new QFileSystemModel(this);
    model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    model_->setRootPath(QStringLiteral("/"));
    setModel(model_);
    // Leaves only the name column. Hiding has to follow setModel, as the view has no columns
    // before it.
    for (int c = 1; c < model_->columnCount(); ++c) hideColumn(c);
    // Each folder on the way loads on its own, adding rows above the current one.
    connect(model_, &QFileSystemModel::directoryLoaded, this, [this] { reveal(); });
    connect(model_, &QFileSystemModel::layoutChanged, this, [this] { reveal(); });
}

void FolderTree::showFolder(const QString& folder) {
    ensureModel();
    pending_ = folder;
    reveal();
}

void FolderTree::reveal() {
    if (pending_.isEmpty() || !model_) return;
    const QModelIndex i = model_->index(pending_);
    // The folder stays pending, so a later signal from the model tries again.
    if (!i.isValid()) return;
    if (currentIndex() != i) setCurrentIndex(i);
    scrollTo(i, QAbstractItemView::PositionAtCenter);
}

void FolderTree::showEvent(QShowEvent* event) {
    QTreeView::showEvent(event);
    reveal();
}

void FolderTree::hideEvent(QHideEvent* event) {
    pending_.clear();
    QTreeView::hideEvent(event);
}

void FolderTree::mousePressEvent(QMouseEvent* event) {
    // Cleared before the base class acts, so loading set off by this press cannot pull the view
    // back.
    pending_.clear();
    QTreeView::mousePressEvent(event);
}

void FolderTree::wheelEvent(QWheelEvent* event) {
    pending_.clear();
    QTreeView::wheelEvent(event);
}

void FolderTree::keyPressEvent(QKeyEvent* event) {
    pending_.clear();
    QTreeView::keyPressEvent(event);
}

QString FolderTree::folderAt(const QModelIndex& index) const {
    return model_ ? model_->filePath(index) : QString();
}

}  // namespace shell
