#pragma once
// Helpers for the engine tests: WAV files written by the test, the generated fixtures,
// rendering through the manual backend, and signal measurements.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/audio/decoder.h"
#include "platform/audio/manual_engine.h"
#include "tests/fakes/fake_settings_store.h"
#include "tests/fakes/wav_fixture.h"

namespace audiotest {

// Folder of the files scripts/make-fixtures generated at build time.
inline QString fixtureDir() {
    return QStringLiteral(BLENDWAVE_BINARY_DIR "/fixtures/audio");
}
inline QString fixture(const char* name) {
    return fixtureDir() + "/" + name;
}

// manifest.txt: file name -> true length in seconds.
inline std::map<QString, double> fixtureManifest() {
    std::map<QString, double> m;
    QFile f(fixtureDir() + "/manifest.txt");
    if (!f.open(QIODevice::ReadOnly)) return m;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split('\t');
        if (parts.size() == 2) m[QString::fromUtf8(parts[0])] = parts[1].toDouble();
    }
    return m;
}

using fakes::writeWav16;

inline void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

// Renders `frames` frames from the manual engine: interleaved stereo.
inline std::vector<float> render(platform::audio::ManualEngine& e, std::size_t frames) {
    std::vector<float> out(frames * 2);
    e.render(out.data(), frames);
    return out;
}

// Root mean square of one channel over [from, to) frames.
inline double rms(const std::vector<float>& s, std::size_t from, std::size_t to, int channel = 0) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += double(s[2 * i + channel]) * s[2 * i + channel];
    return std::sqrt(sum / double(to - from));
}

// Up to `frames` frames from the decoder, read in pieces of at most `piece` (fewer at its end).
inline std::vector<float> readFrames(platform::audio::Decoder& d, std::size_t frames,
                                     std::size_t piece = SIZE_MAX) {
    std::vector<float> out(frames * 2);
    std::size_t done = 0;
    while (done < frames) {
        const std::size_t got = d.read(out.data() + done * 2, std::min(piece, frames - done));
        if (got == 0) break;
        done += got;
    }
    out.resize(done * 2);
    return out;
}

// Largest difference between the two over what both have.
inline double maxDiff(const std::vector<float>& a, const std::vector<float>& b) {
    double worst = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        worst = std::max(worst, double(std::fabs(a[i] - b[i])));
    return worst;
}

// A test's name from a fixture's or case's name: its letters and digits only, as gtest wants.
inline std::string testNameOf(const char* name) {
    std::string out;
    for (; *name; ++name)
        if (std::isalnum(static_cast<unsigned char>(*name))) out += *name;
    return out;
}

inline double dB(double ratio) {
    return 20.0 * std::log10(ratio);
}

// Held while a test plays onto the test sound server's one sink: the file named by
// BLENDWAVE_SOUND_LOCK (set by scripts/with-sound-server), locked exclusively, so tests run in
// parallel take turns instead of hearing each other.
class SoundServerLock {
  public:
    SoundServerLock() {
        const char* path = std::getenv("BLENDWAVE_SOUND_LOCK");
        fd_ = ::open(path ? path : "/tmp/blendwave-sound.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0600);
        if (fd_ >= 0) ::flock(fd_, LOCK_EX);
    }
    ~SoundServerLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    SoundServerLock(const SoundServerLock&) = delete;
    SoundServerLock& operator=(const SoundServerLock&) = delete;

  private:
    int fd_ = -1;
};

}  // namespace audiotest
