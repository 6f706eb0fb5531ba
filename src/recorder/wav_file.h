#pragma once
// A PCM WAV file written block by block. After every block the header's RIFF and data sizes
// are brought up to date, so a file cut short by a crash is a valid WAV of the blocks written.
#include <QString>
#include <cstdint>
#include <stdexcept>

#include "platform/audio/capture_buffer.h"

namespace recorder {

struct WavError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

inline constexpr std::int32_t kWavHeaderBytes = 44;

// The 44-byte header: "RIFF", size, "WAVE", "fmt " chunk of 16 bytes, "data", size.
void makeWavHeader(const platform::audio::PcmFormat& format, std::uint32_t dataBytes,
                   unsigned char out[kWavHeaderBytes]);

class WavFile {
  public:
    WavFile() = default;
    ~WavFile();
    WavFile(const WavFile&) = delete;
    WavFile& operator=(const WavFile&) = delete;

    // Deletes a file of that name, creates it and writes the header. WavError on failure, and
    // no file of that name is left then.
    void open(const QString& path, const platform::audio::PcmFormat& format);
    // Appends the bytes to the data chunk and updates the header. On failure the file is cut
    // back to its last good length (header still valid) and WavError is thrown.
    void append(const void* bytes, std::int32_t count);
    // Writes the final header and closes. WavError when the system reports a failure; the file
    // is closed either way.
    void close();

    // Closes and deletes the file (a recording that never started).
    void discard();

    bool isOpen() const { return fd_ >= 0; }
    std::int64_t dataBytes() const { return dataBytes_; }
    // Flush each block to the disk before its header update (on by default).
    bool syncEachBlock = true;

  private:
    int writeSizes(std::int64_t dataBytes);  // 0 or errno
    [[noreturn]] void fail(const char* what, int err) const;

    int fd_ = -1;
    QString path_;
    std::int64_t dataBytes_ = 0;
};

}  // namespace recorder
