/*
 * Moves the main window's folder and volume boxes and refills the FileList to match. Folder
 * changes meet in openFolder, which resolves the path, reads the folder, and then updates the
 * lister's folder, the current directory, the volume and the entries. Reading comes first because
 * it throws FolderError, and a failure must leave the old entries in place. currentDirectory
 * follows the last folder listed and serves as the base for relative paths and as the fallback.
 */
#include "library/folder_browser.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <algorithm>

#include "library/file_list.h"
#include "library/folder_scan.h"
#include "platform/settings_store.h"

namespace library {

namespace {

void leavePlaylistMode(FileList& list) {
    list.playlistMode = false;
    list.importedPlaylist.clear();
    list.playlistFolder.clear();
}

}  // namespace

FolderBrowser::FolderBrowser(FileList& list, platform::SettingsStore& store)
    : currentDirectory(QDir::currentPath()), list_(list), store_(store) {
    folderBoxPath = currentDirectory;
    volumeRoot = volumeOf(currentDirectory);
}

QStringList FolderBrowser::mountedVolumes() {
    QStringList roots;
    for (const QStorageInfo& v : QStorageInfo::mountedVolumes())
        if (v.isValid() && v.isReady() && !roots.contains(v.rootPath())) roots << v.rootPath();
    std::sort(roots.begin(), roots.end());  // "/" sorts first
    if (!roots.contains(QStringLiteral("/"))) roots.prepend(QStringLiteral("/"));
    return roots;
}

// Climbs to the nearest existing parent: if "/mnt/disk/a/b" and "/mnt/disk/a" are gone,
// "/mnt/disk" is asked. The climb ends at "/", which is its own parent.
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

void FolderBrowser::openFolder(const QString& folder) {
    leavePlaylistMode(list_);
    // Resolved before anything moves currentDirectory, since `folder` may be relative to it or
    // even refer to it.
    const QString abs = absolute(folder);
    folderBoxPath = abs;
    try {
        const QStringList files =
            listAudioFiles(abs, list_.listerPattern);  // fails for a folder that cannot be read
        list_.folderOfLister = abs;
        // Reads folderOfLister, so it must come after the assignment above.
        listerFolderChanged();
        list_.folder = withSlash(abs);
        volumeRoot = volumeOf(abs);
        // Lets changeVolume return to this folder when the volume is chosen again.
        folderOnVolume_[volumeRoot] = abs;
        fillListWith(list_, files);
    } catch (const FolderError&) {
        folderBoxVisible = false;
        const QString fallback = currentDirectory;
        folderBoxPath = fallback;
        // Tries the fallback once: if currentDirectory is itself the unreadable folder, the test
        // fails and the list keeps its entries.
        if (fallback != abs && !recovering_) {
            recovering_ = true;
            openFolder(fallback);
            recovering_ = false;
            folderBoxVisible = false;
        }
    }
}

void FolderBrowser::setFolderBoxPath(const QString& folder) {
    // absolute() also cleans the path, so "/music/" counts as the same folder as "/music" and does
    // not list it again.
    if (absolute(folder) != folderBoxPath) openFolder(folder);
}

void FolderBrowser::folderBoxClicked() {
    leavePlaylistMode(list_);
    try {
        fillListFromFolder(list_);
    } catch (const FolderError&) {
        // The lister's folder has gone: fall back as a failed folder change does.
        openFolder(currentDirectory);
    }
}

void FolderBrowser::folderBoxReleased() {
    list_.requestFocus();
}

void FolderBrowser::changeVolume(const QString& root) {
    const QFileInfo rootInfo(root);
    const QStorageInfo info(root);
    if (!info.isValid() || !info.isReady() || !rootInfo.isDir() || !rootInfo.isReadable()) {
        // Puts the box back on the volume of the folder still shown.
        volumeRoot = volumeOf(folderBoxPath);
        return;
    }
    volumeRoot = info.rootPath();
    openFolder(folderOnVolume_.value(volumeRoot, volumeRoot));
    list_.requestFocus();
}

void FolderBrowser::volumeBoxFocused() {
    folderBoxVisible = true;
    if (!list_.playlistMode) return;
    const QString path = store_.get(QStringLiteral("Sonodrive"), QStringLiteral("Path"),
                                    QStringLiteral("path"), currentDirectory);
    volumeRoot = volumeOf(absolute(path));
    openFolder(path);
}

void FolderBrowser::listerFolderChanged() {
    currentDirectory = list_.folderOfLister;
    if (followProcessDirectory) QDir::setCurrent(currentDirectory);
}

// Remembers the cursor by position, since refilling resets it, and updates pickedEntry before the
// refill, which looks for that text to select it again.
void FolderBrowser::refresh() {
    // Both callbacks are optional; calling an unset std::function would throw.
    if (clearAllPlayed) clearAllPlayed();
    list_.savedListIndex = list_.listIndex();
    try {
        if (!list_.playlistMode) list_.requestFocus();
        list_.clearPlayedFlags();
        list_.clearRecentFlags();
        // With no current entry its text is empty, and so is the title.
        const int current = list_.listIndex();
        list_.pickedEntry =
            current >= 0 && current < list_.count() ? list_.entry(current) : QString();
        if (showTitle) showTitle(titleOf(list_.pickedEntry));
        if (!list_.playlistMode) fillListFromFolder(list_);
        const int saved = list_.savedListIndex;
        // If 7 was current and five files remain, setListIndex refuses it and the refill's cursor
        // stays. -1 is accepted, so `saved >= 0` keeps it from setSelected, which does not check
        // its index.
        if (list_.setListIndex(saved) && saved >= 0) list_.setSelected(saved, true);
    } catch (const FolderError&) {
        // The rest is skipped; the list keeps what it showed.
    }
    list_.requestFocus();
}

}  // namespace library
