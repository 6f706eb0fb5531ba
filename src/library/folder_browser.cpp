#include "library/folder_browser.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <algorithm>

#include "library/file_list.h"
#include "library/folder_scan.h"
#include "platform/settings_table.h"

namespace library {

FolderBrowser::FolderBrowser(FileList& list, platform::SettingsStore& store)
    : currentDirectory(QDir::currentPath()), list_(list), store_(store) {
    Dir1Path = currentDirectory;
    Drive1 = volumeOf(currentDirectory);
}

QStringList FolderBrowser::mountedVolumes() {
    QStringList roots;
    for (const QStorageInfo& v : QStorageInfo::mountedVolumes())
        if (v.isValid() && v.isReady() && !roots.contains(v.rootPath())) roots << v.rootPath();
    std::sort(roots.begin(), roots.end());  // "/" sorts first
    if (!roots.contains(QStringLiteral("/"))) roots.prepend(QStringLiteral("/"));
    return roots;
}

QString FolderBrowser::volumeOf(const QString& path) {
    QString p = QDir::cleanPath(path);
    while (!p.isEmpty() && !QFileInfo::exists(p)) {
        const QString up = QFileInfo(p).path();
        if (up == p) break;
        p = up;
    }
    const QStorageInfo info(p.isEmpty() ? QStringLiteral("/") : p);
    return info.isValid() ? info.rootPath() : QStringLiteral("/");
}

QString FolderBrowser::absolute(const QString& folder) const {
    return QDir::cleanPath(QDir(currentDirectory).absoluteFilePath(folder));
}

void FolderBrowser::Dir1_Change(const QString& folder) {
    list_.PlaylistMode = false;
    list_.ImportedPlaylist.clear();
    list_.playlistFolder.clear();
    const QString abs = absolute(folder);
    Dir1Path = abs;
    try {
        const QStringList files =
            listAudioFiles(abs, list_.listerPattern);  // fails for a folder that cannot be read
        list_.folderOfLister = abs;
        File1_PathChange();
        list_.Text2 = withSlash(abs);
        Drive1 = volumeOf(abs);
        folderOnVolume_[Drive1] = abs;
        fillListWith(list_, files);
    } catch (const FolderError&) {
        Dir1Visible = false;
        const QString fallback = currentDirectory;
        Dir1Path = fallback;
        if (fallback != abs && !recovering_) {
            recovering_ = true;
            Dir1_Change(fallback);
            recovering_ = false;
            Dir1Visible = false;
        }
    }
}

void FolderBrowser::setDir1Path(const QString& folder) {
    if (absolute(folder) != Dir1Path) Dir1_Change(folder);
}

void FolderBrowser::Dir1_Click() {
    list_.PlaylistMode = false;
    list_.ImportedPlaylist.clear();
    list_.playlistFolder.clear();
    try {
        FillListFromFolder(list_);
    } catch (const FolderError&) {
        // The lister's folder has gone: fall back as a failed folder change does.
        Dir1_Change(currentDirectory);
    }
}

void FolderBrowser::Dir1_MouseUp() {
    list_.requestFocus();
}

void FolderBrowser::Drive1_Change(const QString& volumeRoot) {
    const QFileInfo root(volumeRoot);
    const QStorageInfo info(volumeRoot);
    if (!info.isValid() || !info.isReady() || !root.isDir() || !root.isReadable()) {
        Drive1 = volumeOf(Dir1Path);
        return;
    }
    Drive1 = info.rootPath();
    Dir1_Change(folderOnVolume_.value(Drive1, Drive1));
    list_.requestFocus();
}

void FolderBrowser::Drive1_GotFocus() {
    Dir1Visible = true;
    if (!list_.PlaylistMode) return;
    const QString path =
        platform::settings::read(store_, platform::settings::kFolder, currentDirectory);
    Drive1 = volumeOf(absolute(path));
    Dir1_Change(path);
}

void FolderBrowser::File1_PathChange() {
    currentDirectory = list_.folderOfLister;
    if (followProcessDirectory) QDir::setCurrent(currentDirectory);
}

void FolderBrowser::Command5_Click() {
    if (clearAllPlayed) clearAllPlayed();
    list_.SavedListIndex = static_cast<float>(list_.listIndex());
    try {
        if (!list_.PlaylistMode) list_.requestFocus();
        list_.ClearPlayedFlags();
        list_.ClearRecentFlags();
        // With no current entry its text is empty, and so is the title.
        const int current = list_.listIndex();
        list_.Text1 = current >= 0 && current < list_.count() ? list_.entry(current) : QString();
        if (showTitle) showTitle(titleOf(list_.Text1));
        if (!list_.PlaylistMode) FillListFromFolder(list_);
        const int saved = static_cast<int>(list_.SavedListIndex);
        if (list_.setListIndex(saved) && saved >= 0) list_.setSelected(saved, true);
    } catch (const FolderError&) {
        // The rest is skipped; the list keeps what it showed.
    }
    list_.requestFocus();
}

}  // namespace library
