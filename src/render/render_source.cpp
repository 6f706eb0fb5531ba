/*
 * Fills the list in one of three ways, chosen by the sources: a single folder, a single playlist,
 * or files in the order given. Each way also sets the list's mode and folder fields to match, and
 * trouble with a source leaves as a SourceError.
 */
#include "render/render_source.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include "library/file_list.h"
#include "library/folder_scan.h"
#include "library/playlist_file.h"

namespace render {

namespace {

[[noreturn]] void fail(const QString& source, const char* why) {
    throw SourceError((source + QLatin1String(": ") + QLatin1String(why)).toStdString());
}

bool isPlaylist(const QString& path) {
    return path.endsWith(QLatin1String(".m3u"), Qt::CaseInsensitive);
}

// The file a path leads to, through links, also for a file not made yet: its folder's.
QString canonicalPath(const QString& path) {
    // canonicalFilePath is empty for a file that does not exist, so for an output not made yet the
    // folder is resolved and the name added.
    const QFileInfo f(path);
    if (f.exists()) return f.canonicalFilePath();
    const QString folder = f.absoluteDir().canonicalPath();
    return folder.isEmpty() ? f.absoluteFilePath() : folder + u'/' + f.fileName();
}

// The lister's names in `folder` (ending in "/"), less the files the render writes.
QStringList listedWithout(const QString& folder, const QString& pattern,
                          const QStringList& written) {
    QStringList files = library::listAudioFiles(folder, pattern);
    if (written.isEmpty()) return files;
    QSet<QString> own;
    for (const QString& w : written) own.insert(canonicalPath(w));
    // Both sides are resolved before they are compared, so the output is also recognised when the
    // folder is reached through a link.
    files.removeIf([&](const QString& name) { return own.contains(canonicalPath(folder + name)); });
    return files;
}

}  // namespace

void fillList(library::FileList& list, const QStringList& sources, const QStringList& written) {
    // Runs before the list is touched, so a missing source leaves it as it was.
    for (const QString& s : sources)
        if (!QFileInfo::exists(s)) fail(s, "no such file or folder");

    const QFileInfo first(sources.value(0));
    if (sources.size() == 1 && first.isDir()) {
        // Set first, because the listing below reads it.
        list.folderOfLister = library::withSlash(first.absoluteFilePath());
        try {
            library::fillListWith(list,
                                  listedWithout(list.folderOfLister, list.listerPattern, written));
        } catch (const library::FolderError&) {
            fail(sources[0], "cannot read the folder");
        }
        list.folder = list.folderOfLister;
        list.playlistMode = false;
        if (list.count() == 0) fail(sources[0], "no audio files in the folder");
        return;
    }
    if (sources.size() == 1 && isPlaylist(sources[0])) {
        QStringList lines;
        try {
            lines = library::readPlaylistLines(sources[0]);
        } catch (const library::PlaylistError&) {
            fail(sources[0], "cannot read the playlist");
        }
        list.setEntries(library::importEntries(lines));
        list.playlistMode = true;
        list.folder.clear();
        list.playlistFolder = library::withSlash(first.absolutePath());
        if (list.count() == 0) fail(sources[0], "the playlist has no entries");
        return;
    }
    QStringList files;
    // The paths are gathered apart from the list, so a folder among them is refused before any
    // entry changes.
    for (const QString& s : sources) {
        const QFileInfo f(s);
        if (f.isDir()) fail(s, "one folder or playlist at a time, or files");
        files << f.absoluteFilePath();
    }
    list.setEntries(files);
    list.playlistMode = true;
    list.folder.clear();
    list.playlistFolder.clear();
}

}  // namespace render
