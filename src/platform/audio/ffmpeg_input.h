#pragma once
// An FFmpeg demuxer reading an open regular file through our own I/O callbacks, so that:
// FFmpeg never opens a path (no FIFO or device can block it); a graph that is stopped ends its
// decoder at the next read; and a demuxer that reads on without finding sound (a long run of
// zeros after the last frame, garbage that never resyncs) sees the end of the file after a
// bounded number of bytes instead of reading, and buffering, all of it.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/audio/ffmpeg_util.h"
#include "platform/audio/regular_file.h"

namespace platform::audio {

class FfmpegInput {
  public:
    // `cancel`, when given, ends every read once it is set. AudioError when FFmpeg knows no
    // format for the file.
    FfmpegInput(const std::string& path, std::shared_ptr<const RegularFile> file,
                const std::atomic<bool>* cancel = nullptr);
    ~FfmpegInput();
    FfmpegInput(const FfmpegInput&) = delete;
    FfmpegInput& operator=(const FfmpegInput&) = delete;

    AVFormatContext* format() const { return fmt_; }
    // From now on at most `bytes` may be read before the next `soundFound`.
    void limitReadsWithoutSound(std::uint64_t bytes) {
        limit_ = bytes;
        sinceSound_ = 0;
    }
    // A packet of sound was taken (or a seek made): the count starts again.
    void soundFound() { sinceSound_ = 0; }

  private:
    static int read(void* self, std::uint8_t* buf, int size);
    static std::int64_t seek(void* self, std::int64_t offset, int whence);
    static int interrupted(void* self);

    std::shared_ptr<const RegularFile> file_;
    const std::atomic<bool>* cancel_;
    std::int64_t pos_ = 0;
    std::uint64_t sinceSound_ = 0, limit_ = ~std::uint64_t{0};
    AVIOContext* io_ = nullptr;
    AVFormatContext* fmt_ = nullptr;
};

}  // namespace platform::audio
