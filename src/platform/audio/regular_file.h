#pragma once
// Opening a song for reading: only a regular file, and never by a call that can block (a FIFO
// opened for reading waits for a writer; a device may wait for anything). The decoders and the
// probe read through such a handle, so FFmpeg and FluidSynth never open a song's path.
#include <cstdint>
#include <string>
#include <vector>

namespace platform::audio {

class RegularFile {
  public:
    // AudioError with a sentence naming the file when it is missing, unreadable, a folder,
    // not a regular file, or empty.
    explicit RegularFile(const std::string& path);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    int fd() const { return fd_; }
    std::uint64_t size() const { return size_; }
    // The whole file; AudioError when it is larger than `limit` bytes or cannot be read.
    std::vector<std::uint8_t> readAll(std::uint64_t limit) const;

  private:
    std::string path_;
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

}  // namespace platform::audio
