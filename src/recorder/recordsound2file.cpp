/*
 * Keeps sound flowing into a looping four-second buffer and copies it into a WAV file one half at
 * a time. The timer handler writes a half once the read cursor has moved into the other one, and
 * finishing writes what is left up to the cursor. The next unwritten offset and the count of bytes
 * written tie these steps together; both change only in the block writer and at a start. Level
 * probes read the same buffer without touching either.
 */
#include "recorder/recordsound2file.h"

#include <algorithm>
#include <cstdlib>

#include "platform/rounding.h"
#include "platform/skip_on_failure.h"

namespace recorder {

using platform::audio::CaptureCursors;

recordsound2file::recordsound2file(platform::audio::CaptureDevice& device) : device_(device) {
    InitSoundDevices();
}

recordsound2file::~recordsound2file() {
    // What was captured is kept even when the device fails at the end.
    platform::skipOnFailure([&] { FinishRecording(); });
    buffer_.reset();
}

void recordsound2file::InitSoundDevices() {
    // The engine owns the devices; only the format is ours.
    format_ = platform::audio::PcmFormat{44100, 2, 16};
    // Halved because the vector counts 16-bit values: 352,800 of them cover the whole buffer.
    probeBuffer_.resize(kCaptureBufferBytes / 2);
}

void recordsound2file::SetupCaptureBuffer() {
    // This must equal kCaptureBufferBytes, since the wrap arithmetic uses that constant. The block
    // buffer holds 176,400 values, one half of the capture buffer, which is the largest piece
    // WriteBlock is asked for.
    const std::int32_t size = format_.avgBytesPerSecond() * 4;
    blockBuffer_.resize(static_cast<std::size_t>(size / 2 / 2));
    buffer_ = device_.createCaptureBuffer(format_, size);
}

void recordsound2file::StartSoundCapture() {
    // A running recording's buffer is never replaced: it keeps capturing and measuring.
    if (recording() && buffer_) return;
    buffer_.reset();
    SetupCaptureBuffer();
    buffer_->startLooping();
}

void recordsound2file::StopSoundCapture() {
    if (buffer_ && !recording()) buffer_->stop();
}

void recordsound2file::OpenWaveFile() {
    wav_.open(filename_, format_);
}

void recordsound2file::OpenRecordingFile() {
    if (recording()) FinishRecording();
    // The file object remembers the path it opened, so an unstarted file is deleted even if
    // setFilename has named another since.
    if (fileAwaitingStart_) wav_.discard();
    fileAwaitingStart_ = false;
    OpenWaveFile();
    fileAwaitingStart_ = true;
}

void recordsound2file::Start_Recording() {
    if (!fileAwaitingStart_) OpenRecordingFile();
    // Clearing the flag is what turns the open file into a running recording, because recording()
    // looks at both.
    fileAwaitingStart_ = false;
    lastHalf_ = 0;
    writing_ = false;
    bytesWritten_ = 0;
    nextWrite_ = 0;
    failure_.reset();
    stoppedAtLimit_ = false;
    try {
        buffer_.reset();
        SetupCaptureBuffer();
        buffer_->startLooping();
    } catch (...) {
        wav_.discard();
        throw;
    }
}

std::int32_t recordsound2file::dataLimit() const {
    if (fileSizeLimit_ <= 0) return maxDataBytes;
    const std::int64_t frame = format_.blockAlign();
    // A limit of 1,000,002 leaves 999,958 bytes after the header, cut to 999,956 so that no 4-byte
    // frame is split. A limit below 44 gives 0.
    const std::int64_t data = std::max<std::int64_t>(0, fileSizeLimit_ - kWavHeaderBytes);
    return static_cast<std::int32_t>(std::min<std::int64_t>(maxDataBytes, data / frame * frame));
}

std::int64_t recordsound2file::capturedBytes() const {
    if (!recording() || !buffer_) return bytesWritten_;
    // Before the first block the buffer's first half may still be filling from offset 0.
    std::int32_t pending = 0;
    // With the cursor at 10,000 and the next write at 352,800 the difference is -342,800; adding
    // the buffer size gives 362,800 bytes waiting. If the position cannot be read, only the
    // written bytes count.
    platform::skipOnFailure([&] {
        const std::int32_t read = buffer_->currentPosition().read;
        pending =
            ((read - nextWrite_) % kCaptureBufferBytes + kCaptureBufferBytes) % kCaptureBufferBytes;
    });
    return std::int64_t{bytesWritten_} + pending;
}

void recordsound2file::WriteBlock(std::int32_t offset, std::int32_t count) {
    count = std::min(count, dataLimit() - bytesWritten_);
    if (count <= 0) return;
    buffer_->read(offset, count, blockBuffer_.data());
    wav_.append(blockBuffer_.data(), count);
    // The counters move only after the append has succeeded, so a throw leaves them at the last
    // good block.
    bytesWritten_ += count;
    nextWrite_ = (offset + count) % kCaptureBufferBytes;
}

void recordsound2file::writeCapturedUpTo(std::int32_t readCursor) {
    std::int32_t pending = ((readCursor - nextWrite_) % kCaptureBufferBytes + kCaptureBufferBytes) %
                           kCaptureBufferBytes;
    // Half by half: a cursor that wrapped before the poll noticed leaves a completed half
    // and then the new part.
    while (pending > 0 && bytesWritten_ < dataLimit()) {
        // In the case of a next write at 352,800 and a cursor at 10,000, this writes 352,800 bytes
        // from the second half, then 10,000 from offset 0.
        const std::int32_t chunk = std::min(pending, kHalfBufferBytes);
        WriteBlock(nextWrite_, chunk);
        pending -= chunk;
    }
}

void recordsound2file::abandonRecording(const QString& why) {
    failure_ = why;
    writing_ = false;
    // Closing makes recording() false. An error here is dropped because the first reason is
    // already stored.
    platform::skipOnFailure([&] { wav_.close(); });
    filename_.clear();
}

void recordsound2file::timer_Event500ms() {
    if (!recording() || !buffer_) return;
    try {
        const std::int16_t previousHalf = lastHalf_;
        cursors_ = buffer_->currentPosition();
        const std::int16_t newHalf = cursors_.read < kHalfBufferBytes ? 1 : 2;
        lastHalf_ = newHalf;
        if (newHalf == previousHalf) return;
        // Testing the offset as well as the half keeps the blocks in file order.
        if (newHalf == 2 && nextWrite_ == 0) {
            writing_ = true;
            WriteBlock(0, kHalfBufferBytes);
        } else if (newHalf == 1 && writing_ && nextWrite_ == kHalfBufferBytes) {
            WriteBlock(kHalfBufferBytes, kHalfBufferBytes);
        }
        // Tested before the user's limit because dataLimit() never exceeds maxDataBytes; in the
        // other order this case would pass for an ending asked for.
        if (bytesWritten_ >= maxDataBytes) {
            stoppedAtLimit_ = true;
            abandonRecording(
                QStringLiteral("The recording reached the largest size a WAV file "
                               "can hold."));
        } else if (bytesWritten_ >= dataLimit()) {
            // The user's limit: an ending asked for, not a failure. Measuring goes on.
            stoppedAtLimit_ = true;
            writing_ = false;
            filename_.clear();
            wav_.close();
        }
    } catch (const WavError& e) {
        abandonRecording(QString::fromStdString(e.what()));
    } catch (const std::exception& e) {
        abandonRecording(QStringLiteral("The sound capture failed: %1").arg(e.what()));
    }
}

void recordsound2file::FinishRecording() {
    if (fileAwaitingStart_) {
        fileAwaitingStart_ = false;
        wav_.discard();
        filename_.clear();
        return;
    }
    if (!recording()) return;
    // Stopped before the cursor is read, so that the end stays put while the tail is written.
    platform::skipOnFailure([&] { buffer_->stop(); });
    writing_ = false;
    bool haveCursors = false;
    try {
        cursors_ = buffer_->currentPosition();
        haveCursors = true;
    } catch (const std::exception& e) {
        failure_ = QStringLiteral("The sound capture failed: %1").arg(e.what());
    }
    if (haveCursors) {
        try {
            writeCapturedUpTo(cursors_.read);
            if (bytesWritten_ >= dataLimit()) stoppedAtLimit_ = true;
        } catch (const WavError& e) {
            failure_ = QString::fromStdString(e.what());
        } catch (const std::exception& e) {
            failure_ = QStringLiteral("The sound capture failed: %1").arg(e.what());
        }
    }
    // Runs even when reading the tail failed, so the header still matches what was saved.
    try {
        wav_.close();
    } catch (const WavError& e) {
        failure_ = QString::fromStdString(e.what());
    }
    filename_.clear();
}

void recordsound2file::Stop_Recording() {
    FinishRecording();
    StartSoundCapture();
}

std::optional<QString> recordsound2file::takeFailure() {
    // A moved-from optional still counts as filled, so the reset is what makes a second call
    // return nullopt.
    auto f = std::move(failure_);
    failure_.reset();
    return f;
}

void recordsound2file::probesound() {
    try {
        if (!buffer_) throw platform::audio::CaptureError("no capture buffer");
        const std::int32_t size = buffer_->size();
        cursors_ = buffer_->currentPosition();
        const std::int32_t newPosition =
            static_cast<std::int32_t>(platform::roundToInt(cursors_.read / 2.0)) * 2;
        // After a wrap the two pieces are added: from 700,000 to 4,000 is 5,600 + 4,000 = 9,600
        // bytes.
        const std::int32_t n = newPosition >= probePosition_ ? newPosition - probePosition_
                                                             : size - probePosition_ + newPosition;
        const std::size_t values = static_cast<std::size_t>(n) / 2;
        if (probeBuffer_.size() < values + 1) probeBuffer_.resize(values + 1);
        if (n > 0) buffer_->read(probePosition_ % size, n, probeBuffer_.data());
        peakLevel_ = 0;
        averageLevel_ = 0;
        std::int32_t level = 0;
        // A step of 3 over interleaved stereo reads a third of the values and still alternates
        // between the channels.
        for (std::size_t i = 0; i < values; i += 3) {
            const std::int32_t s = std::abs(static_cast<std::int32_t>(probeBuffer_[i]));
            // Each value pulls the level halfway: two values of 1,000 give 500, then 750, so a
            // single click weighs less than a lasting sound.
            level = static_cast<std::int32_t>(platform::roundToInt((level + s) / 2.0));
            if (level > peakLevel_) peakLevel_ = level;
        }
        probePosition_ = newPosition;
    } catch (...) {
        peakLevel_ = 0;
    }
}

}  // namespace recorder
