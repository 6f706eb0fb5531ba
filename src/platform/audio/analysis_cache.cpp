#include "platform/audio/analysis_cache.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QStringList>

#include "platform/audio/audio_graph.h"
#include "platform/audio/regular_file.h"

namespace platform::audio {

namespace {

constexpr char kMagic[] = "blendwave-analysis 2";
constexpr qint64 kMaxFileBytes = 4096;           // an entry is a few lines; more is not ours
constexpr double kMaxSeconds = 7 * 24 * 3600.0;  // longer than any song

QString defaultFolder() {
    QString base = qEnvironmentVariable("XDG_CACHE_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + "/.cache";
    return base + "/blendwave/analysis";
}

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

}  // namespace

std::optional<FileStamp> stampOf(const QString& path) {
    struct stat sb {};
    const QByteArray native = QFile::encodeName(path);
    if (::stat(native.constData(), &sb) != 0 || !S_ISREG(sb.st_mode)) return std::nullopt;
    FileStamp s;
    s.path = QDir::cleanPath(QDir(path).absolutePath());
    s.size = static_cast<std::int64_t>(sb.st_size);
    s.modifiedNs = static_cast<std::int64_t>(sb.st_mtim.tv_sec) * 1000000000 + sb.st_mtim.tv_nsec;
    return s;
}

AnalysisCache::AnalysisCache(QString folder)
    : folder_(folder.isEmpty() ? defaultFolder() : std::move(folder)) {}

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
        const qsizetype eq = line.indexOf('=');
        if (eq > 0) v.insert(line.left(eq), line.mid(eq + 1));
    }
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
    if (*start < 0 || *end < *start || *duration < *end || *duration > kMaxSeconds)
        return std::nullopt;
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
    if (!std::isnan(*rg)) a.replayGainTrackDb = *rg;
    return a;
}

namespace {

// The folder is written only when it is this user's own real folder that others cannot write
// in: a symbolic link there could lead the entries anywhere.
bool ownFolder(const QString& folder) {
    struct stat sb {};
    return ::lstat(QFile::encodeName(folder).constData(), &sb) == 0 && S_ISDIR(sb.st_mode) &&
           sb.st_uid == ::geteuid() && (sb.st_mode & S_IWOTH) == 0;
}

}  // namespace

bool AnalysisCache::store(const FileStamp& stamp, const SongAnalysis& a) const {
    if (!QDir().mkpath(folder_) || !ownFolder(folder_)) return false;
    const QString file = fileFor(stamp.path);
    struct stat sb {};
    if (::lstat(QFile::encodeName(file).constData(), &sb) == 0 && !S_ISREG(sb.st_mode))
        return false;  // the save would write through a link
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
    const QByteArray bytes = text.toUtf8();
    // A full disk may take part of the text without an error: then the old entry stays.
    if (f.write(bytes) != bytes.size() || !f.flush() || f.size() != bytes.size()) {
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
    if (measured) *measured = false;
    if (auto kept = load(stamp)) return kept;
    try {
        SongAnalysis a = analyseSong(QFile::encodeName(stamp.path).toStdString(), options, cancel);
        if (measured) *measured = true;
        store(stamp, a);
        return a;
    } catch (const std::exception&) {
        return std::nullopt;  // not analysable: the song mixes on its file's ends
    }
}

}  // namespace platform::audio
