#pragma once
// Tags kept between runs, beside the analyses and keyed as they are (the file's path, size and
// modification time): one small JSON file per song in $XDG_CACHE_HOME/blendwave/tags, and each
// embedded cover written once, named by a hash of its bytes, in $XDG_CACHE_HOME/blendwave/covers
// (default ~/.cache/...). A damaged, foreign or stale entry is ignored and read again.
#include <QByteArray>
#include <QString>
#include <optional>

#include "platform/audio/analysis_cache.h"
#include "platform/audio/song_tags.h"

namespace platform::audio {

class TagCache {
  public:
    // Empty folders: the default folders above.
    explicit TagCache(QString folder = {}, QString coverFolder = {});

    // The tags kept for this version of the file, without the picture's bytes; nothing when
    // there are none, they are damaged, or their cover file is gone.
    std::optional<SongTags> load(const FileStamp& stamp) const;
    // Keeps `tags` (their coverFile when it is in the cover folder; never the bytes).
    bool store(const FileStamp& stamp, const SongTags& tags) const;
    // Writes the image once under the hash of its bytes; its path, or empty when it is no
    // image or cannot be written.
    QString storeCover(const QByteArray& image) const;

    // The song's tags from here, or read now and kept, with the embedded cover written out and
    // its bytes dropped, and a cover beside the file found where there is no embedded one.
    // A file TagLib cannot read gives an empty SongTags (it may still have a cover beside it).
    // `read` tells whether the file was read.
    SongTags loadOrRead(const FileStamp& stamp, bool* read = nullptr) const;

    const QString& folder() const { return folder_; }
    const QString& coverFolder() const { return coverFolder_; }
    QString fileFor(const QString& path) const;

  private:
    QString folder_, coverFolder_;
};

}  // namespace platform::audio
