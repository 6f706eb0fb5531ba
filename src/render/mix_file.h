#pragma once
// The rendered mix on its way to disk: 16-bit stereo WAV or FLAC, written under a temporary
// name beside OUTPUT and renamed onto it only when complete, so OUTPUT is never a truncated
// file that looks whole. Digital silence at the very end (after the last song has ended, up to
// the next timer tick) is left out.
#include <QString>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "render/render_options.h"

namespace render {

// A one-line reason naming the file ("party.wav: No space left on device").
struct OutputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Why `path` cannot be an output that is put in place by a rename: a folder, a symbolic link
// (the user meant the file it leads to, which would not be written), or something not a regular
// file such as a FIFO or a device. Empty when it is missing or a regular file.
QString outputPathProblem(const QString& path);

class MixFile {
  public:
    MixFile(QString output, OutputKind kind, int sampleRate);
    // Not committed: the temporary file is removed.
    ~MixFile();
    MixFile(const MixFile&) = delete;
    MixFile& operator=(const MixFile&) = delete;

    // Creates the temporary file. OutputError when OUTPUT's folder cannot be written or OUTPUT
    // has a problem above.
    void open();
    // Interleaved stereo floats in [-1, 1]. OutputError on a write failure (a full disk).
    void write(const float* stereo, std::size_t frames);
    // Completes the file and puts it in OUTPUT's place. OutputError on failure.
    void commit();
    // Removes the temporary file now (also safe from a signal-free shutdown path).
    void discard();

    const QString& temporaryPath() const { return temp_; }
    // Frames in the file so far, the held-back silence not counted.
    std::int64_t framesWritten() const { return written_; }

  private:
    struct Sink;
    void flushSilence();
    void put(const std::int16_t* samples, std::size_t frames);
    [[noreturn]] void fail(const QString& why) const;

    QString output_, temp_;
    QString tempFolder_;  // the private folder holding temp_, made by open()
    OutputKind kind_;
    int rate_;
    std::unique_ptr<Sink> sink_;
    std::vector<std::int16_t> block_;
    std::vector<std::int16_t> converted_;
    std::int64_t written_ = 0;
    std::int64_t silentFrames_ = 0;  // trailing zero frames not yet written
    bool committed_ = false;
};

}  // namespace render
