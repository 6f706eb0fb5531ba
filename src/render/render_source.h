#pragma once
// What sonodrive-render plays: the list filled from a folder, an .m3u or files, as the player
// fills it.
#include <QStringList>
#include <stdexcept>

namespace library {
class FileList;
}

namespace render {

// A one-line reason naming the source ("x: no such file or folder").
struct SourceError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A folder: its audio files in folder mode (the lister's pattern and order), without the files
// of `written` (the render's own output, its temporary file and its cue sheet, which need not
// exist yet), so a render into the folder it plays never takes in an earlier one. An .m3u: its
// entries in playlist mode, relative ones taken from the playlist's folder. Otherwise every
// argument is a file, taken in the order given. SourceError when a source does not exist or
// the list would be empty.
void fillList(library::FileList& list, const QStringList& sources, const QStringList& written = {});

}  // namespace render
