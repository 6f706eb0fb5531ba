#pragma once
// A FLAC file written block by block with FFmpeg's encoder and muxer, 16-bit PCM. The stream
// information (length, checksum) is written by `close`, so a file is whole only once closed.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform::audio {

class FlacFile {
  public:
    FlacFile();
    ~FlacFile();
    FlacFile(const FlacFile&) = delete;
    FlacFile& operator=(const FlacFile&) = delete;

    // Creates the file (replacing one of that name). AudioError naming the reason on failure.
    void open(const std::string& path, int sampleRate, int channels);
    // Interleaved samples, `frames` frames of every channel. AudioError when the encoder or the
    // disk fails (a full disk among them).
    void append(const std::int16_t* samples, std::size_t frames);
    // Encodes what is left and completes the file. AudioError on failure; closed either way.
    void close();

  private:
    struct Encoder;
    std::unique_ptr<Encoder> e_;
};

}  // namespace platform::audio
