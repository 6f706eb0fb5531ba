#pragma once
// The capture recorder: keeps a looping capture buffer running so the level of what the
// capture source receives can be measured at any time, and on demand writes that sound into a
// PCM WAV file in 2-second blocks. Everything runs on the UI thread: the window polls the
// recording every 500 ms and probes the level every 100 ms.
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/audio/capture_buffer.h"
#include "recorder/wav_file.h"

namespace recorder {

inline constexpr std::int32_t kCaptureBytesPerSecond = 176400;
inline constexpr std::int32_t kCaptureBufferBytes = 4 * kCaptureBytesPerSecond;  // 705,600
inline constexpr std::int32_t kHalfBufferBytes = kCaptureBufferBytes / 2;        // 352,800
// Most sample bytes a WAV file can hold here: the counter is signed 32-bit and the RIFF size
// (data + 36) must fit it too; whole frames of 4 bytes.
inline constexpr std::int32_t kMaxDataBytes = 2147483608;

class CaptureRecorder {
  public:
    // Sets the capture format; no capture buffer exists yet: call startCapture.
    explicit CaptureRecorder(platform::audio::CaptureDevice& device);
    // Finishes a running recording (errors ignored), then releases the capture buffer.
    ~CaptureRecorder();
    CaptureRecorder(const CaptureRecorder&) = delete;
    CaptureRecorder& operator=(const CaptureRecorder&) = delete;

    // Creates the recording's file (header only) ahead of startRecording, so a file that
    // cannot be had (a full disk, a folder without write permission) fails the start before
    // anything else changes. Throws WavError; no file is left then.
    void openRecordingFile();
    // Starts a recording into `filename` at byte 0 of a fresh buffer, in the file
    // openRecordingFile created, or creating it now. Throws (WavError, CaptureError) when the
    // file or the buffer cannot be had; nothing is recording then and no file is left.
    void startRecording();
    // Finishes the recording, then starts a new capture buffer so measuring goes on.
    // Throws CaptureError only when that new buffer cannot be had.
    void stopRecording();
    QString filename() const { return filename_; }
    void setFilename(const QString& path) { filename_ = path; }
    // The 500 ms poll: moves a completed half of the capture buffer into the file. Never
    // throws: a failure ends the recording (file kept valid up to its last good block), see
    // takeFailure().
    void poll();
    // Sample bytes in the file so far (the file is 44 bytes longer).
    std::int32_t bytesWritten() const { return bytesWritten_; }
    std::int32_t peakLevel() const { return peakLevel_; }
    // Always 0: the probe measures the peak only.
    std::int32_t averageLevel() const { return averageLevel_; }
    // True from the first block written until the recording is finished.
    bool writingBlocks() const { return writingBlocks_; }
    // Smoothed peak of what was captured since the previous probe; 0 on any error.
    void probeLevel();
    // Releases the current capture buffer, sets up a new one and starts it looping.
    // While a recording runs its buffer stays as it is (both calls do nothing).
    void startCapture();
    // Stops the current capture buffer (no-op without one).
    void stopCapture();

    // A recording runs (from startRecording until it is finished), blocks written or not.
    bool isRecording() const { return wav_.isOpen() && !fileAwaitingStart_; }
    // Why the last recording ended on its own or lost its tail (write failure, capture failure,
    // size limit), once; nullopt when nothing went wrong.
    std::optional<QString> takeFailure();
    bool stoppedAtSizeLimit() const { return stoppedAtLimit_; }
    const platform::audio::PcmFormat& captureFormat() const { return format_; }
    // The size limit of one recording's data; lowered by tests.
    std::int32_t maxDataBytes = kMaxDataBytes;
    // The user's limit on the whole file, header included; 0 for none. A block that would
    // pass it is cut at it (whole frames) and the recording ends there.
    void setFileSizeLimit(std::int64_t bytes) { fileSizeLimit_ = bytes; }
    // Sample bytes captured since the start, written to the file or not yet.
    std::int64_t capturedBytes() const;
    // Flush each block to the disk before its header update.
    void setSyncEachBlock(bool on) { wav_.syncEachBlock = on; }

  private:
    void createCaptureBuffer();
    void openWavFile();
    void finishRecording();
    // Reads `count` bytes at `offset` into the block buffer and appends them to the file.
    void writeBlock(std::int32_t offset, std::int32_t count);
    // Writes everything captured from the next unwritten offset up to `readCursor`.
    void writeCapturedUpTo(std::int32_t readCursor);
    // Ends the recording after a failure: the file keeps its last good block.
    void abandonRecording(const QString& why);
    // Most sample bytes this recording may hold: the WAV limit or the user's, the lower.
    std::int32_t dataLimit() const;

    platform::audio::CaptureDevice& device_;
    platform::audio::PcmFormat format_;
    std::unique_ptr<platform::audio::CaptureBuffer> buffer_;
    WavFile wav_;

    QString filename_;
    std::int16_t lastHalf_ = 0;  // 0 no poll yet, 1 first half, 2 second half
    bool writingBlocks_ = false;
    std::int32_t bytesWritten_ = 0;
    std::int32_t nextWrite_ = 0;  // buffer offset of the first byte not yet in the file
    std::int32_t peakLevel_ = 0;
    std::int32_t averageLevel_ = 0;
    std::int32_t probePosition_ = 0;
    platform::audio::CaptureCursors cursors_;
    std::vector<std::int16_t> blockBuffer_;
    std::vector<std::int16_t> probeBuffer_;
    std::optional<QString> failure_;
    bool stoppedAtLimit_ = false;
    bool fileAwaitingStart_ = false;
    std::int64_t fileSizeLimit_ = 0;
};

}  // namespace recorder
