/*
 * Writes a PCM WAV file through a plain file descriptor, keeping the header true to the data after
 * each block. Opening writes a header for zero bytes; each append puts its block behind the
 * existing data, then updates the two size fields, and only then raises the byte count. That count
 * is therefore the last good length, to which a failed append cuts the file back. Errors leave as
 * exceptions that carry the path and the system's text.
 */
#include "recorder/wav_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace recorder {

namespace {

void put16(unsigned char* p, std::uint16_t v) {
    // WAV numbers are little-endian whatever the machine: 44100 is 0xAC44 and is stored as 44 AC.
    p[0] = static_cast<unsigned char>(v & 0xff);
    p[1] = static_cast<unsigned char>(v >> 8);
}
void put32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>((v >> (8 * i)) & 0xff);
}

// Writes all `n` bytes at offset `at`. Every write of the file names its offset: the header at
// 0, each block right after the data already in the file.
bool pwriteAll(int fd, const unsigned char* p, std::size_t n, off_t at, int& err) {
    while (n > 0) {
        const ssize_t w = ::pwrite(fd, p, n, at);
        if (w < 0) {
            // A signal that arrives before anything is written is no failure; the same piece is
            // tried again.
            if (errno == EINTR) continue;
            err = errno;
            return false;
        }
        if (w == 0) {
            // A write that makes no progress is treated as a full disk, otherwise the loop would
            // never end.
            err = ENOSPC;
            return false;
        }
        p += w;
        at += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

}  // namespace

void makeWavHeader(const platform::audio::PcmFormat& f, std::uint32_t dataBytes,
                   unsigned char out[kWavHeaderBytes]) {
    std::memcpy(out, "RIFF", 4);
    // The RIFF size leaves out its own 8 leading bytes: 44 - 8 = 36, so 352,800 data bytes give
    // 352,836.
    put32(out + 4, dataBytes + 36);
    std::memcpy(out + 8, "WAVE", 4);
    std::memcpy(out + 12, "fmt ", 4);
    put32(out + 16, 16);
    put16(out + 20, 1);  // PCM
    put16(out + 22, static_cast<std::uint16_t>(f.channels));
    put32(out + 24, static_cast<std::uint32_t>(f.samplesPerSecond));
    put32(out + 28, static_cast<std::uint32_t>(f.avgBytesPerSecond()));
    put16(out + 32, static_cast<std::uint16_t>(f.blockAlign()));
    put16(out + 34, static_cast<std::uint16_t>(f.bitsPerSample));
    std::memcpy(out + 36, "data", 4);
    put32(out + 40, dataBytes);
}

WavFile::~WavFile() {
    if (fd_ >= 0) ::close(fd_);
}

void WavFile::fail(const char* what, int err) const {
    throw WavError(
        QStringLiteral("%1 \"%2\": %3")
            .arg(QString::fromUtf8(what), path_, QString::fromLocal8Bit(std::strerror(err)))
            .toStdString());
}

void WavFile::open(const QString& path, const platform::audio::PcmFormat& format) {
    if (fd_ >= 0) close();
    // Set before anything below can fail, because fail() puts this path in its message.
    path_ = path;
    dataBytes_ = 0;
    const QByteArray native = path.toLocal8Bit();
    if (native.isEmpty()) fail("Cannot create", ENOENT);
    struct stat st {};
    // lstat looks at a symbolic link itself, so the link is removed and its target is left alone;
    // a dangling link is found too.
    if (::lstat(native.constData(), &st) == 0 && ::unlink(native.constData()) != 0)
        fail("Cannot delete", errno);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) fail("Cannot create", errno);
    unsigned char header[kWavHeaderBytes];
    makeWavHeader(format, 0, header);
    int err = 0;
    if (!pwriteAll(fd, header, sizeof header, 0, err)) {
        // A full disk takes even the header: no empty file is left behind.
        ::close(fd);
        ::unlink(native.constData());
        fail("Cannot write", err);
    }
    // Stored only once the header is written, so a failed open leaves isOpen() false.
    fd_ = fd;
}

void WavFile::discard() {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
    ::unlink(path_.toLocal8Bit().constData());
}

void WavFile::append(const void* bytes, std::int32_t count) {
    if (fd_ < 0) fail("Not open", EBADF);
    if (count <= 0) return;
    // After one block of 352,800 bytes the next starts at 352,844.
    const off_t good = kWavHeaderBytes + dataBytes_;
    auto rollBack = [&](int err) {
        // Drop a partial block so the header describes the file exactly.
        [[maybe_unused]] const int cut = ::ftruncate(fd_, good);
        // The failed update may have changed the first size field but not the second, so both are
        // written again with the old count.
        writeSizes(dataBytes_);
        fail("Cannot write", err);
    };
    int err = 0;
    if (!pwriteAll(fd_, static_cast<const unsigned char*>(bytes), static_cast<std::size_t>(count),
                   good, err))
        rollBack(err);
    // The sizes go to the header only once the block itself is on the disk.
    if (syncEachBlock && ::fdatasync(fd_) != 0 && errno != EINVAL && errno != EROFS)
        rollBack(errno);
    // Nothing after rollBack runs, since it ends in a throw; the count below grows only on
    // success.
    if ((err = writeSizes(dataBytes_ + count)) != 0) rollBack(err);
    dataBytes_ += count;
}

int WavFile::writeSizes(std::int64_t dataBytes) {
    unsigned char v[8];
    int err = 0;
    put32(v, static_cast<std::uint32_t>(dataBytes + 36));
    put32(v + 4, static_cast<std::uint32_t>(dataBytes));
    if (!pwriteAll(fd_, v, 4, 4, err) || !pwriteAll(fd_, v + 4, 4, 40, err)) return err;
    return 0;
}

void WavFile::close() {
    if (fd_ < 0) return;
    int err = writeSizes(dataBytes_);
    // An earlier header error is kept in preference to one from the close.
    if (::close(fd_) != 0 && err == 0) err = errno;
    // Cleared even on failure: the number may already belong to another file, so it must not be
    // closed twice.
    fd_ = -1;
    if (err != 0) fail("Cannot finish", err);
}

}  // namespace recorder
