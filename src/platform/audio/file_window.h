#pragma once
// Buffered random access to an open file by pread, for the parsers that read a file's headers
// and frames without a decoder.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace platform::audio {

class FileWindow {
  public:
    FileWindow(int fd, std::uint64_t size, std::size_t block = 256 * 1024)
        : fd_(fd), size_(size), block_(block) {}
    std::uint64_t size() const { return size_; }
    // Points at `n` bytes at `off`, or null past the end or when the read fails.
    const std::uint8_t* at(std::uint64_t off, std::size_t n) {
        if (off > size_ || n > size_ - off) return nullptr;
        if (off < start_ || off + n > start_ + len_) {
            const std::size_t want = std::max(n, block_);
            buf_.resize(want);
            const ssize_t got = pread(fd_, buf_.data(), want, static_cast<off_t>(off));
            if (got < static_cast<ssize_t>(n)) {
                len_ = 0;
                return nullptr;
            }
            start_ = off;
            len_ = static_cast<std::size_t>(got);
        }
        return buf_.data() + (off - start_);
    }

  private:
    int fd_;
    std::uint64_t size_;
    std::size_t block_;
    std::vector<std::uint8_t> buf_;
    std::uint64_t start_ = 0;
    std::size_t len_ = 0;
};

inline std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}
inline std::uint64_t be64(const std::uint8_t* p) {
    return std::uint64_t(be32(p)) << 32 | be32(p + 4);
}
inline std::uint32_t le16(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8;
}
inline std::uint32_t le32(const std::uint8_t* p) {
    return le16(p) | le16(p + 2) << 16;
}
inline std::uint64_t le64(const std::uint8_t* p) {
    return std::uint64_t(le32(p)) | std::uint64_t(le32(p + 4)) << 32;
}

// Offset of the first byte after any ID3v2 tags at the start.
std::uint64_t skipId3v2(FileWindow& f);

}  // namespace platform::audio
