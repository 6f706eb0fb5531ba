/*
 * Keeps each song's analysis as lines of key=value text and takes it back only when every check
 * passes. loadOrAnalyse tries load first; on a miss it measures the song, stores the result and
 * loads it again. load finds the file by a hash of the song's path and gives its bytes to
 * readAnalysisEntry, which compares the stamp, checks the plain figures and leaves envelope and
 * beats to readMusic. A key written by store and the check that reads it belong together: change
 * one and the other must follow, with a new number in kMagic.
 */
#include "platform/audio/analysis_cache.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QStringList>
#include <cmath>
#include <vector>

#include "platform/audio/audio_graph.h"
#include "platform/audio/regular_file.h"

namespace platform::audio {

namespace {

// The first line names the format; a file of another one is made again, never read.
constexpr char kMagic[] = "blendwave-analysis 3";
// A few lines, two of them long: the loudness every 100 ms and the beats. Several hours of a
// song fit; more is not ours.
constexpr qint64 kMaxFileBytes = 8 * 1024 * 1024;
constexpr double kMaxBeatsPerSecond = 10;  // 600 BPM
constexpr double kLoudestLufs = 30;
constexpr double kMaxSeconds = 7 * 24 * 3600.0;  // longer than any song

QString defaultFolder() {
    QString base = qEnvironmentVariable("XDG_CACHE_HOME");
    // A relative XDG_CACHE_HOME is ignored, as the XDG base directory rules ask; it would make the
    // folder depend on the working directory.
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + "/.cache";
    return base + "/blendwave/analysis";
}

// 17 significant digits bring a double back exactly. NaN and minus infinity become words that
// readNumber knows; plus infinity has none, so an entry holding it is refused on reading.
QString number(double v) {
    if (std::isinf(v) && v < 0) return QStringLiteral("-inf");
    return std::isnan(v) ? QStringLiteral("none") : QString::number(v, 'g', 17);
}

std::optional<double> readNumber(const QString& text, bool allowNone) {
    if (allowNone && text == QLatin1String("none")) return NAN;
    if (allowNone && text == QLatin1String("-inf")) return -INFINITY;
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

// "count v1 v2 ...": the values, each finite and within [lo, hi], when their count is the one
// given and at most `most`; nothing otherwise.
std::optional<std::vector<double>> readList(const QString& text, double most, double lo,
                                            double hi) {
    const QStringList parts = text.split(' ', Qt::SkipEmptyParts);
    if (parts.isEmpty()) return std::nullopt;
    bool ok = false;
    const qlonglong count = parts.front().toLongLong(&ok);
    // The leading count exposes a list cut short: "3 1.0 2.0" is refused because only two values
    // follow. "0" alone is a valid empty list.
    if (!ok || count < 0 || static_cast<double>(count) > most || count != parts.size() - 1)
        return std::nullopt;
    std::vector<double> values;
    values.reserve(static_cast<std::size_t>(count));
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const auto v = readNumber(parts[i], false);
        if (!v || *v < lo || *v > hi) return std::nullopt;
        values.push_back(*v);
    }
    return values;
}

// Writes the form readList takes: 0.5 and 1.25 with 4 decimals become "2 0.5000 1.2500". The
// rounding loses digits, unlike number().
QString list(const std::vector<double>& values, int decimals) {
    QString text = QString::number(values.size());
    for (double v : values) text += ' ' + QString::number(v, 'f', decimals);
    return text;
}

// The loudness over time and the beat; false when anything there does not fit the song.
bool readMusic(const QHash<QString, QString>& v, SongAnalysis& a) {
    const auto intro = readNumber(v.value("intro"), true);
    const auto outro = readNumber(v.value("outro"), true);
    // readNumber lets "-inf" through along with "none", but an infinite time has no meaning here.
    if (!intro || !outro || std::isinf(*intro) || std::isinf(*outro)) return false;
    // Intro and outro are either both known or both absent. When known, they must keep the order
    // audible start, intro, outro, audible end.
    if (std::isnan(*intro) != std::isnan(*outro)) return false;
    if (!std::isnan(*intro) &&
        (*intro < a.audibleStartSeconds || *outro < *intro || *outro > a.audibleEndSeconds))
        return false;
    a.introSeconds = *intro;
    a.outroSeconds = *outro;
    // The most envelope values a song of this length can have, with one to spare: at a 100 ms
    // step, 10.05 s gives 101 + 1 = 102.
    const double hops = std::ceil(a.durationSeconds / kEnvelopeHopSeconds) + 1;
    const auto envelope = readList(v.value("envelope"), hops, kEnvelopeFloorLufs, kLoudestLufs);
    if (!envelope) return false;
    a.envelope.lufs.assign(envelope->begin(), envelope->end());

    const auto bpm = readNumber(v.value("bpm"), false);
    const auto confidence = readNumber(v.value("beatconfidence"), false);
    bool ok = false, barOk = false;
    const int downbeat = v.value("downbeat").toInt(&ok);
    const int perBar = v.value("beatsperbar").toInt(&barOk);
    // A 200 s song may have at most 200 * 10 + 1 = 2001 beats, each between 0 and the duration.
    const auto beats = readList(v.value("beats"), a.durationSeconds * kMaxBeatsPerSecond + 1, 0,
                                a.durationSeconds);
    if (!bpm || !confidence || !ok || !barOk || !beats) return false;
    // A tempo of 0 passes as well as the range 20 to 600.
    if (!(*bpm == 0 || (*bpm >= 20 && *bpm <= 60 * kMaxBeatsPerSecond))) return false;
    // The downbeat is an index into the beats and must fall in the first bar: 0 to 3 with four
    // beats per bar, less when fewer beats exist. -1 is allowed and skips the size test, where the
    // cast would turn it into a huge number.
    if (*confidence < 0 || *confidence > 1 || perBar < 2 || perBar > 16 || downbeat < -1 ||
        downbeat >= perBar ||
        (downbeat >= 0 && static_cast<std::size_t>(downbeat) >= beats->size()))
        return false;
    // readList checks the range of each beat but not their order; times must strictly rise, so a
    // repeated one is refused too.
    for (std::size_t i = 1; i < beats->size(); ++i)
        if (!((*beats)[i] > (*beats)[i - 1])) return false;
    a.beat.bpm = *bpm;
    a.beat.confidence = *confidence;
    a.beat.firstDownbeat = downbeat;
    a.beat.beatsPerBar = perBar;
    a.beat.beatsSeconds = *beats;
    return true;
}

}  // namespace

// stat follows symbolic links, so a linked song has the size and time of its target but keeps the
// link's own path.
std::optional<FileStamp> stampOf(const QString& path) {
    struct stat sb {};
    const QByteArray native = QFile::encodeName(path);
    if (::stat(native.constData(), &sb) != 0 || !S_ISREG(sb.st_mode)) return std::nullopt;
    FileStamp s;
    // Different spellings of one path, such as "/m/a/../b.mp3" and "/m/b.mp3", get the same stamp
    // and so share an entry.
    s.path = QDir::cleanPath(QDir(path).absolutePath());
    s.size = static_cast<std::int64_t>(sb.st_size);
    // Widened to 64 bits before the multiplication; 2 s and 5 ns give 2000000005.
    s.modifiedNs = static_cast<std::int64_t>(sb.st_mtim.tv_sec) * 1000000000 + sb.st_mtim.tv_nsec;
    return s;
}

AnalysisCache::AnalysisCache(QString folder)
    : folder_(folder.isEmpty() ? defaultFolder() : std::move(folder)) {}

// The hash gives a name of fixed length without slashes. It depends on the path alone, so a
// changed song replaces its old entry instead of leaving it behind.
QString AnalysisCache::fileFor(const QString& path) const {
    const QByteArray hash = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha1);
    return folder_ + "/" + QString::fromLatin1(hash.toHex()) + ".txt";
}

std::optional<SongAnalysis> AnalysisCache::load(const FileStamp& stamp) const {
    try {
        const RegularFile f(QFile::encodeName(fileFor(stamp.path)).toStdString());
        const std::vector<std::uint8_t> bytes = f.readAll(kMaxFileBytes);
        return readAnalysisEntry(QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                            static_cast<qsizetype>(bytes.size())),
                                 stamp);
    } catch (const AudioError&) {
        return std::nullopt;  // none, or not a file
    }
}

std::optional<SongAnalysis> readAnalysisEntry(const QByteArray& bytes, const FileStamp& stamp) {
    if (bytes.size() > kMaxFileBytes) return std::nullopt;
    const QStringList lines = QString::fromUtf8(bytes).split('\n');
    if (lines.isEmpty() || lines.front() != QLatin1String(kMagic)) return std::nullopt;
    QHash<QString, QString> v;
    for (const QString& line : lines.mid(1)) {
        // Split at the first '=' only, so a path that contains one stays whole: "path=/a=b.mp3"
        // gives "/a=b.mp3".
        const qsizetype eq = line.indexOf('=');
        if (eq > 0) v.insert(line.left(eq), line.mid(eq + 1));
    }
    // Compared as text, in the form store writes. A missing key yields an empty string, which
    // equals no number.
    if (v.value("path") != stamp.path || v.value("size") != QString::number(stamp.size) ||
        v.value("mtime") != QString::number(stamp.modifiedNs))
        return std::nullopt;
    const auto start = readNumber(v.value("start"), false);
    const auto end = readNumber(v.value("end"), false);
    const auto duration = readNumber(v.value("duration"), false);
    const auto lufs = readNumber(v.value("lufs"), true);
    const auto peak = readNumber(v.value("peak"), true);
    const auto rg = readNumber(v.value("replaygain"), true);
    const QString silent = v.value("silent");
    if (!start || !end || !duration || !lufs || !peak || !rg || (silent != "0" && silent != "1"))
        return std::nullopt;
    // Keeps 0 <= start <= end <= duration. The limit on the duration also bounds the list lengths
    // that readMusic derives from it.
    if (*start < 0 || *end < *start || *duration < *end || *duration > kMaxSeconds)
        return std::nullopt;
    // NaN and minus infinity pass whatever the limits, because number() writes both on purpose.
    auto within = [](double v, double low, double high) {
        return std::isnan(v) || (v < 0 && std::isinf(v)) || (v >= low && v <= high);
    };
    if (!within(*lufs, -200, 30) || !within(*peak, -400, 60) || !within(*rg, -64, 64))
        return std::nullopt;
    SongAnalysis a;
    a.audibleStartSeconds = *start;
    a.audibleEndSeconds = *end;
    a.durationSeconds = *duration;
    a.silent = silent == "1";
    a.loudnessLufs = *lufs;
    a.peakDbfs = std::isnan(*peak) ? -INFINITY : *peak;
    // The counterpart of value_or(NAN) in store: "none" leaves the gain unset.
    if (!std::isnan(*rg)) a.replayGainTrackDb = *rg;
    // Called last, since it checks its times against the audible range and duration already put in
    // `a`.
    if (!readMusic(v, a)) return std::nullopt;
    return a;
}

namespace {

// The folder is written only when it is this user's own real folder that others cannot write
// in: a symbolic link there could lead the entries anywhere.
bool ownFolder(const QString& folder) {
    struct stat sb {};
    // lstat looks at the name itself, so a link to a folder is not a directory here. Mode 0755
    // passes, 0777 does not.
    return ::lstat(QFile::encodeName(folder).constData(), &sb) == 0 && S_ISDIR(sb.st_mode) &&
           sb.st_uid == ::geteuid() && (sb.st_mode & S_IWOTH) == 0;
}

}  // namespace

bool AnalysisCache::store(const FileStamp& stamp, const SongAnalysis& a) const {
    // The folder is created first, because ownFolder fails on one that does not exist.
    if (!QDir().mkpath(folder_) || !ownFolder(folder_)) return false;
    const QString file = fileFor(stamp.path);
    struct stat sb {};
    // A failing lstat is the normal case of a first entry and goes on to the save.
    if (::lstat(QFile::encodeName(file).constData(), &sb) == 0 && !S_ISREG(sb.st_mode))
        return false;  // the save would write through a link
    // QSaveFile writes to a temporary file and puts it in place only on commit, so returning early
    // leaves the old entry as it was.
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly)) return false;
    QString text = QString::fromLatin1(kMagic) + '\n';
    text += "path=" + stamp.path + '\n';
    text += "size=" + QString::number(stamp.size) + '\n';
    text += "mtime=" + QString::number(stamp.modifiedNs) + '\n';
    text += "start=" + number(a.audibleStartSeconds) + '\n';
    text += "end=" + number(a.audibleEndSeconds) + '\n';
    text += "duration=" + number(a.durationSeconds) + '\n';
    text += QStringLiteral("silent=") + (a.silent ? '1' : '0') + '\n';
    text += "peak=" + number(a.peakDbfs) + '\n';
    text += "lufs=" + number(a.loudnessLufs) + '\n';
    text += "replaygain=" + number(a.replayGainTrackDb.value_or(NAN)) + '\n';
    text += "intro=" + number(a.introSeconds) + '\n';
    text += "outro=" + number(a.outroSeconds) + '\n';
    // One decimal is kept: -23.46 is stored as -23.5.
    text +=
        "envelope=" + list(std::vector<double>(a.envelope.lufs.begin(), a.envelope.lufs.end()), 1) +
        '\n';
    text += "bpm=" + number(a.beat.bpm) + '\n';
    text += "beatconfidence=" + number(a.beat.confidence) + '\n';
    text += "downbeat=" + QString::number(a.beat.firstDownbeat) + '\n';
    text += "beatsperbar=" + QString::number(a.beat.beatsPerBar) + '\n';
    text += "beats=" + list(a.beat.beatsSeconds, 4) + '\n';
    const QByteArray bytes = text.toUtf8();
    // A full disk may take part of the text without an error: then the old entry stays.
    if (f.write(bytes) != bytes.size() || !f.flush() || f.size() != bytes.size()) {
        // After cancelWriting, commit discards the temporary file instead of renaming it.
        f.cancelWriting();
        f.commit();
        return false;
    }
    return f.commit();
}

std::optional<SongAnalysis> AnalysisCache::loadOrAnalyse(const FileStamp& stamp,
                                                         const AnalysisOptions& options,
                                                         const std::atomic<bool>* cancel,
                                                         bool* measured) const {
    // Cleared first, so a cache hit and a failed analysis both report false.
    if (measured) *measured = false;
    if (auto kept = load(stamp)) return kept;
    try {
        SongAnalysis a = analyseSong(QFile::encodeName(stamp.path).toStdString(), options, cancel);
        if (measured) *measured = true;
        // As the cache keeps it (rounded), so the next start plans on the same figures.
        if (store(stamp, a))
            if (auto kept = load(stamp)) return kept;
        // Reached when the entry could not be stored or read back; the unrounded figures still
        // serve this run.
        return a;
    } catch (const std::exception&) {
        return std::nullopt;  // not analysable: the song mixes on its file's ends
    }
}

}  // namespace platform::audio
