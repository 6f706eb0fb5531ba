#pragma once
// Files, folders and playlists dropped on the main window. The first item decides: an audio
// file the lister would list plays as the command line's file does (its folder listed, started
// in the current mode), a folder is listed as a folder change, an ".m3u" is imported as the
// import does. Anything else is refused, without a message.
#include <QList>
#include <QString>
#include <QUrl>
#include <functional>

#include "library/folder_scan.h"

namespace library {
class FileList;
class FolderBrowser;
}  // namespace library
namespace player {
class Player;
}

namespace desktop {

enum class DropKind { Refused, AudioFile, Folder, Playlist };

struct Drop {
    DropKind kind = DropKind::Refused;
    QString path;  // absolute
    bool operator==(const Drop&) const = default;
};

// The absolute path a local file URL names. Empty, with the reason in `refusal` when given, for
// another scheme, another host, a relative path or a NUL in the path.
QString localPathOf(const QUrl& url, QString* refusal = nullptr);

// What a drop of `urls` would do; `pattern` is the lister's. Only the first URL is looked at.
Drop classifyDrop(const QList<QUrl>& urls, const QString& pattern = library::kDefaultListerPattern);

struct DropTargets {
    player::Player& player;
    library::FileList& list;
    library::FolderBrowser& browser;
    std::function<void(const QString& file)> importPlaylist;  // the import, without a dialog
};

// Carries out an accepted drop. A refused one does nothing.
void applyDrop(const Drop& drop, DropTargets& to);

}  // namespace desktop
