/*
 * Answers for a song's tags from a JSON entry while the entry's path, size and modification time
 * match the file's, and otherwise reads the song and writes a new entry. On a miss loadOrRead
 * calls readSongTags, storeCover and store in that order, because the entry names the cover file
 * that storeCover returned. An entry that fails one check is a miss as a whole, with none of its
 * values used. The object holds just its two folder names; the rest of the state is on disk.
 */
#include "platform/audio/tag_cache.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <cmath>

namespace platform::audio {

namespace {

// Compared in full by load, so changing this text turns every entry written before into a miss.
constexpr char kFormat[] = "blendwave-tags 1";
// An entry is names and numbers: a few hundred bytes, at most some tens of kilobytes.
constexpr qint64 kMaxEntryBytes = 256 * 1024;
// store cuts lists to this length and Reader calls longer ones damaged, so both must use the same
// limit.
constexpr int kMaxListed = 32;
constexpr int kMaxChars = 1024;

QString underCache(const QString& name) {
    // An unset or relative XDG_CACHE_HOME falls back to ~/.cache; a relative one would move the
    // cache with the working directory.
    const QString xdg = qEnvironmentVariable("XDG_CACHE_HOME");
    const QString base = QDir::isAbsolutePath(xdg) ? xdg : QDir::homePath() + "/.cache";
    return base + "/blendwave/" + name;
}

QString extensionFor(const QString& mime) {
    if (mime == QLatin1String("image/jpeg")) return QStringLiteral("jpg");
    // Cuts off the six characters of "image/", so "image/webp" gives "webp".
    return mime.mid(6);  // png, webp, gif
}

// A missing value is written as null, which Reader::number takes as absent and not as damage.
QJsonValue optionalNumber(const std::optional<double>& v) {
    return v ? QJsonValue(*v) : QJsonValue();
}

// Reading an entry: any value of the wrong type or out of range makes the whole entry damaged.
struct Reader {
    const QJsonObject& o;
    // Once set it stays set, so load can read all the fields and check a single time at the end.
    bool damaged = false;

    QString text(const char* key) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined()) return {};
        if (!v.isString() || v.toString().size() > kMaxChars) damaged = true;
        return v.toString();
    }
    QStringList list(const char* key) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined()) return {};
        if (!v.isArray() || v.toArray().size() > kMaxListed) {
            damaged = true;
            return {};
        }
        QStringList out;
        for (const QJsonValue& e : v.toArray()) {
            if (!e.isString() || e.toString().size() > kMaxChars) damaged = true;
            out.push_back(e.toString());
        }
        return out;
    }
    int count(const char* key) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined()) return 0;
        const double d = v.toDouble(-1);
        // The range is checked before the cast, so the int cannot overflow: 12 passes, while 3.5,
        // 10000 and a string (which becomes -1) are damage.
        if (!v.isDouble() || !(d >= 0 && d <= 9999) || d != std::floor(d)) damaged = true;
        return damaged ? 0 : static_cast<int>(d);
    }
    std::optional<double> number(const char* key, std::optional<double> (*check)(const QString&)) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull()) return std::nullopt;
        // Goes back through text so that the limits for tags in files hold here too: a gain of 70
        // dB is damage. 17 digits bring a double back unchanged.
        const auto checked =
            v.isDouble() ? check(QString::number(v.toDouble(), 'g', 17)) : std::nullopt;
        if (!checked) damaged = true;
        return checked;
    }
};

}  // namespace

TagCache::TagCache(QString folder, QString coverFolder)
    : folder_(folder.isEmpty() ? underCache(QStringLiteral("tags")) : std::move(folder)),
      coverFolder_(coverFolder.isEmpty() ? underCache(QStringLiteral("covers"))
                                         : std::move(coverFolder)) {}

QString TagCache::fileFor(const QString& path) const {
    // The hash gives a name of fixed length without slashes, whatever the path holds. A renamed
    // song gets a new entry.
    const QByteArray hash = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha1);
    return folder_ + "/" + QString::fromLatin1(hash.toHex()) + ".json";
}

std::optional<SongTags> TagCache::load(const FileStamp& stamp) const {
    QFile f(fileFor(stamp.path));
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxEntryBytes) return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(f.read(kMaxEntryBytes));
    if (!doc.isObject()) return std::nullopt;
    const QJsonObject o = doc.object();
    // Size and time are compared as text because a JSON number is a double, exact only up to 2^53,
    // and a present-day time in nanoseconds is beyond that.
    if (o.value("format").toString() != QLatin1String(kFormat) ||
        o.value("path").toString() != stamp.path ||
        o.value("size").toString() != QString::number(stamp.size) ||
        o.value("mtime").toString() != QString::number(stamp.modifiedNs))
        return std::nullopt;
    Reader r{o};
    SongTags t;
    t.title = r.text("title");
    t.artists = r.list("artists");
    t.album = r.text("album");
    t.albumArtists = r.list("albumArtists");
    t.trackNumber = r.count("track");
    t.discNumber = r.count("disc");
    t.trackGainDb = r.number("trackGain", readGainDb);
    t.trackPeak = r.number("trackPeak", readPeak);
    t.albumGainDb = r.number("albumGain", readGainDb);
    t.albumPeak = r.number("albumPeak", readPeak);
    const QString cover = r.text("cover");
    if (r.damaged) return std::nullopt;
    if (!cover.isEmpty()) {
        // The form storeCover gives: 40 hex digits of SHA-1 and an ending. A name with a slash
        // does not match, so the path stays in the cover folder.
        static const QRegularExpression name(QStringLiteral("^[0-9a-f]{40}\\.(jpg|png|webp|gif)$"));
        if (!name.match(cover).hasMatch()) return std::nullopt;
        t.coverFile = coverFolder_ + '/' + cover;
        if (!QFileInfo(t.coverFile).isFile()) return std::nullopt;  // removed: write it again
    }
    return t;
}

bool TagCache::store(const FileStamp& stamp, const SongTags& t) const {
    if (!QDir().mkpath(folder_)) return false;
    QJsonObject o;
    o["format"] = QLatin1String(kFormat);
    o["path"] = stamp.path;
    o["size"] = QString::number(stamp.size);
    o["mtime"] = QString::number(stamp.modifiedNs);
    // Cut to the length Reader accepts; a longer title would make the entry damaged and have the
    // song read on each run.
    o["title"] = t.title.left(kMaxChars);
    o["artists"] = QJsonArray::fromStringList(t.artists.mid(0, kMaxListed));
    o["album"] = t.album.left(kMaxChars);
    o["albumArtists"] = QJsonArray::fromStringList(t.albumArtists.mid(0, kMaxListed));
    o["track"] = t.trackNumber;
    o["disc"] = t.discNumber;
    o["trackGain"] = optionalNumber(t.trackGainDb);
    o["trackPeak"] = optionalNumber(t.trackPeak);
    o["albumGain"] = optionalNumber(t.albumGainDb);
    o["albumPeak"] = optionalNumber(t.albumPeak);
    // Just a picture directly in the cover folder is recorded, by its bare name. One beside the
    // song is left out, since loadOrRead looks for it each time.
    const QFileInfo cover(t.coverFile);
    if (!t.coverFile.isEmpty() &&
        cover.absolutePath() == QFileInfo(coverFolder_).absoluteFilePath())
        o["cover"] = cover.fileName();
    // QSaveFile writes a temporary file and renames it in commit, so a crash leaves the old entry
    // whole. An earlier failed write makes commit return false.
    QSaveFile f(fileFor(stamp.path));
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(QJsonDocument(o).toJson(QJsonDocument::Compact));
    return f.commit();
}

QString TagCache::storeCover(const QByteArray& image) const {
    const QString mime = imageMimeOf(image);
    if (mime.isEmpty() || !QDir().mkpath(coverFolder_)) return {};
    const QByteArray hash = QCryptographicHash::hash(image, QCryptographicHash::Sha1).toHex();
    const QString file = coverFolder_ + '/' + QString::fromLatin1(hash) + '.' + extensionFor(mime);
    // A missing file has size 0, which cannot match, as an image with a known type is not empty. A
    // file of another length, such as one cut short, is written again.
    if (QFileInfo(file).size() == image.size()) return file;  // written before
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write(image) != image.size() || !f.commit()) return {};
    return file;
}

SongTags TagCache::loadOrRead(const FileStamp& stamp, bool* read) const {
    if (read) *read = false;
    std::optional<SongTags> tags = load(stamp);
    if (!tags) {
        tags = readSongTags(stamp.path);
        if (read) *read = true;
        // Kept as an empty entry too, so an unreadable file is not tried again until its size or
        // time changes.
        if (!tags) tags = SongTags{};
        if (!tags->cover.isEmpty()) tags->coverFile = storeCover(tags->cover);
        tags->cover.clear();
        tags->coverMime.clear();
        // The result is ignored: without an entry the tags are still returned, and the next call
        // reads the song again.
        store(stamp, *tags);
    }
    // Done after storing and on hits as well, so a picture added beside an unchanged song is found
    // although its entry stays valid.
    if (tags->coverFile.isEmpty()) tags->coverFile = coverBeside(stamp.path);
    return *tags;
}

}  // namespace platform::audio
