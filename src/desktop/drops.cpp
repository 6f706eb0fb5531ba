/*
 * Turns dropped URIs into one local path with a kind, then acts on it. classifyDrop takes the
 * first URI, has localPathOf reduce it to a path and gives an empty Drop for whatever it cannot
 * use; applyDrop then drives the folder browser, the list and the player.
 */
#include "desktop/drops.h"

#include <QDir>
#include <QFileInfo>

#include "library/file_list.h"
#include "library/folder_browser.h"
#include "player/player.h"

namespace desktop {

// Returns an empty string on refusal and puts the reason in refusal if given; on success refusal
// is left untouched.
QString localPathOf(const QUrl& url, QString* refusal) {
    auto refuse = [&](const char* why) {
        if (refusal) *refusal = QString::fromLatin1(why);
        return QString();
    };
    if (!url.isValid()) return refuse("not a valid URI");
    if (!url.isLocalFile()) return refuse("not a file:// URI");
    QUrl here = url;
    if (url.host().compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) here.setHost({});
    if (!here.host().isEmpty()) return refuse("a file on another host");
    const QString path = here.toLocalFile();
    if (path.contains(QChar(0))) return refuse("a NUL in the path");
    if (!QDir::isAbsolutePath(path)) return refuse("not an absolute path");
    return path;
}

Drop classifyDrop(const QList<QUrl>& urls, const QString& pattern) {
    if (urls.isEmpty()) return {};
    const QString local = localPathOf(urls.first());
    if (local.isEmpty()) return {};
    const QFileInfo info(local);
    const QString path = QDir::cleanPath(info.absoluteFilePath());
    if (!info.exists() || !info.isReadable()) return {};
    if (info.isDir()) return {DropKind::Folder, path};
    if (!info.isFile()) return {};
    // Tested before the pattern, so a playlist stays a playlist even if the pattern matches its
    // name.
    if (info.suffix().compare(QStringLiteral("m3u"), Qt::CaseInsensitive) == 0)
        return {DropKind::Playlist, path};
    // The lister leaves out hidden files, so such a file could not be found in its folder.
    if (!info.fileName().startsWith(u'.') && library::matchesPattern(info.fileName(), pattern))
        return {DropKind::AudioFile, path};
    return {};
}

namespace {

// As a folder change: playlist mode ends and the folder is listed; the drive selector follows.
void listFolder(library::FolderBrowser& browser, const QString& folder) {
    browser.volumeRoot = library::FolderBrowser::volumeOf(folder);
    browser.openFolder(folder);
}

}  // namespace

void applyDrop(const Drop& drop, DropTargets& to) {
    switch (drop.kind) {
        case DropKind::Refused:
            return;
        case DropKind::Folder:
            listFolder(to.browser, drop.path);
            return;
        case DropKind::Playlist:
            if (to.importPlaylist) to.importPlaylist(drop.path);
            return;
        case DropKind::AudioFile: {
            const QFileInfo file(drop.path);
            listFolder(to.browser, file.absolutePath());
            // Success is read from the browser's resulting path; cleaning both sides keeps a
            // trailing slash from counting as a difference.
            if (QDir::cleanPath(to.browser.folderBoxPath) != QDir::cleanPath(file.absolutePath()))
                return;  // the folder could not be listed
            const int i = to.list.entries().indexOf(file.fileName());
            if (i < 0) return;
            // playSelected takes no path, so the row must be selected first.
            to.list.setListIndex(i);
            to.list.setSelected(i, true);
            to.player.playSelected();
            return;
        }
    }
}

}  // namespace desktop
