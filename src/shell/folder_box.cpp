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
    for (int c = 1; c < model_->columnCount(); ++c) hideColumn(c);
}

void FolderTree::showFolder(const QString& folder) {
    ensureModel();
    const QModelIndex i = model_->index(folder);
    if (!i.isValid()) return;
    setCurrentIndex(i);
    scrollTo(i);
}

QString FolderTree::folderAt(const QModelIndex& index) const {
    return model_ ? model_->filePath(index) : QString();
}

}  // namespace shell
