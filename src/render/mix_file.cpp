#include "render/mix_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/audio/audio_graph.h"
#include "platform/audio/flac_file.h"
#include "recorder/wav_file.h"

namespace render {

struct MixFile::Sink {
    recorder::WavFile wav;
    platform::audio::FlacFile flac;
};

namespace {

// Bytes of 16-bit samples collected before each write: the WAV writer updates its header per
// block, so blocks of a second keep that cost out of the render's time.
constexpr std::size_t kBlockFrames = 44100;

// Rounded to the nearest step (halves up). Shifted to be positive first, so truncation is the
// floor and the loop over a block stays branch-free.
std::int16_t toSample(float x) {
    const float v = std::min(std::max(x, -1.0f), 1.0f) * 32767.0f + 32768.5f;
    return static_cast<std::int16_t>(static_cast<std::int32_t>(v) - 32768);
}

// The writers' messages name the temporary file ("Cannot write \"x.part\": No space left on
// device"); the user knows OUTPUT, so only the reason at the end is kept.
QString reasonOf(const std::exception& e) {
    const QString what = QString::fromUtf8(e.what());
    const qsizetype colon = what.lastIndexOf(QLatin1String(": "));
    return colon < 0 ? what : what.mid(colon + 2);
}

}  // namespace

MixFile::MixFile(QString output, OutputKind kind, int sampleRate)
    : output_(std::move(output)), kind_(kind), rate_(sampleRate) {}

MixFile::~MixFile() {
    if (!committed_) discard();
}

void MixFile::fail(const QString& why) const {
    throw OutputError((output_ + QLatin1String(": ") + why).toStdString());
}

QString outputPathProblem(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return {};
    if (S_ISDIR(st.st_mode)) return QStringLiteral("is a folder");
    if (S_ISLNK(st.st_mode)) return QStringLiteral("is a symbolic link; name the file itself");
    if (!S_ISREG(st.st_mode)) return QStringLiteral("is not a regular file");
    return {};
}

void MixFile::open() {
    const QFileInfo out(output_);
    if (const QString problem = outputPathProblem(output_); !problem.isEmpty()) fail(problem);
    if (!out.absoluteDir().exists()) fail(QStringLiteral("no such folder"));
    // Hidden, beside OUTPUT (a rename never crosses file systems), in a folder of its own that
    // only this user can enter: nobody can put a link where the encoder opens its file.
    QByteArray folder =
        QFile::encodeName(out.absolutePath() + QStringLiteral("/.%1.XXXXXX").arg(out.fileName()));
    if (!::mkdtemp(folder.data())) fail(QString::fromUtf8(std::strerror(errno)));
    tempFolder_ = QFile::decodeName(folder);
    temp_ = tempFolder_ + QStringLiteral("/%1.part").arg(out.fileName());
    sink_ = std::make_unique<Sink>();
    try {
        if (kind_ == OutputKind::wav) {
            sink_->wav.syncEachBlock = false;
            platform::audio::PcmFormat format;
            format.samplesPerSecond = rate_;
            format.channels = 2;
            format.bitsPerSample = 16;
            sink_->wav.open(temp_, format);
        } else {
            sink_->flac.open(QFile::encodeName(temp_).toStdString(), rate_, 2);
        }
    } catch (const std::exception& e) {
        discard();
        fail(reasonOf(e));
    }
    block_.reserve(2 * kBlockFrames);
}

void MixFile::put(const std::int16_t* samples, std::size_t frames) {
    try {
        if (kind_ == OutputKind::wav)
            sink_->wav.append(samples, static_cast<std::int32_t>(frames * 4));
        else
            sink_->flac.append(samples, frames);
    } catch (const std::exception& e) {
        discard();
        fail(reasonOf(e));
    }
    written_ += static_cast<std::int64_t>(frames);
}

void MixFile::flushSilence() {
    static const std::int16_t zeros[2 * 4096] = {};
    while (silentFrames_ > 0) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(silentFrames_, 4096));
        block_.insert(block_.end(), zeros, zeros + 2 * n);
        silentFrames_ -= static_cast<std::int64_t>(n);
        if (block_.size() >= 2 * kBlockFrames) {
            put(block_.data(), block_.size() / 2);
            block_.clear();
        }
    }
}

void MixFile::write(const float* stereo, std::size_t frames) {
    if (!sink_) fail(QStringLiteral("not open"));
    while (frames > 0) {
        const std::size_t n = std::min(frames, kBlockFrames);
        converted_.resize(2 * n);
        // A plain loop the compiler turns into vector instructions: this runs on every sample.
        for (std::size_t i = 0; i < 2 * n; ++i) converted_[i] = toSample(stereo[i]);
        std::size_t sounding = 2 * n;
        while (sounding > 0 && converted_[sounding - 1] == 0) --sounding;
        sounding = (sounding + 1) / 2;  // frames up to the last one that is not silent
        if (sounding > 0) {
            flushSilence();
            block_.insert(block_.end(), converted_.begin(),
                          converted_.begin() + static_cast<std::ptrdiff_t>(2 * sounding));
            if (block_.size() >= 2 * kBlockFrames) {
                put(block_.data(), block_.size() / 2);
                block_.clear();
            }
        }
        silentFrames_ += static_cast<std::int64_t>(n - sounding);
        stereo += 2 * n;
        frames -= n;
    }
}

void MixFile::commit() {
    if (!sink_) fail(QStringLiteral("not open"));
    if (!block_.empty()) put(block_.data(), block_.size() / 2);
    block_.clear();
    try {
        if (kind_ == OutputKind::wav)
            sink_->wav.close();
        else
            sink_->flac.close();
    } catch (const std::exception& e) {
        discard();
        fail(reasonOf(e));
    }
    if (std::rename(QFile::encodeName(temp_).constData(), QFile::encodeName(output_).constData()) !=
        0) {
        const int err = errno;
        discard();
        fail(QString::fromUtf8(std::strerror(err)));
    }
    committed_ = true;
    ::rmdir(QFile::encodeName(tempFolder_).constData());
}

void MixFile::discard() {
    sink_.reset();
    if (tempFolder_.isEmpty()) return;
    ::unlink(QFile::encodeName(temp_).constData());
    ::rmdir(QFile::encodeName(tempFolder_).constData());
}

}  // namespace render
