/*
 * Keeps a looping four-second capture buffer running and, during a recording, copies it into a WAV
 * file half by half. poll sees the read cursor change halves and writes the half just completed;
 * finishRecording writes the rest up to the cursor and closes the file. Both go by nextWrite_, the
 * buffer offset where the unwritten sound begins. A recording counts as running once its file is
 * open and no longer awaiting its start, and until then finishRecording throws the file away.
 * probeLevel measures the same buffer from a position of its own.
 */
#include "recorder/capture_recorder.h"

#include <algorithm>
#include <cstdlib>

#include "platform/rounding.h"
#include "platform/skip_on_failure.h"

namespace recorder {

using platform::audio::CaptureCursors;

// The engine owns the devices; only the format is ours.
CaptureRecorder::CaptureRecorder(platform::audio::CaptureDevice& device)
    : device_(device), format_{44100, 2, 16} {
    probeBuffer_.resize(kCaptureBufferBytes / 2);
}

CaptureRecorder::~CaptureRecorder() {
    // What was captured is kept even when the device fails at the end.
    platform::skipOnFailure([&] { finishRecording(); });
    // Released last, because finishRecording still reads the unwritten tail from it.
    buffer_.reset();
}

void CaptureRecorder::createCaptureBuffer() {
    // This must equal kCaptureBufferBytes (176,400 x 4 = 705,600), since the offsets are wrapped
    // with that constant. The block buffer holds one half in 16-bit samples, 176,400 of them, so
    // no single writeBlock may ask for more than a half.
    const std::int32_t size = format_.avgBytesPerSecond() * 4;
    blockBuffer_.resize(static_cast<std::size_t>(size / 2 / 2));
    buffer_ = device_.createCaptureBuffer(format_, size);
}

void CaptureRecorder::startCapture() {
    // A running recording's buffer is never replaced: it keeps capturing and measuring.
    if (isRecording() && buffer_) return;
    buffer_.reset();
    createCaptureBuffer();
    buffer_->startLooping();
}

void CaptureRecorder::stopCapture() {
    if (buffer_ && !isRecording()) buffer_->stop();
}

void CaptureRecorder::openWavFile() {
    wav_.open(filename_, format_);
}

void CaptureRecorder::openRecordingFile() {
    if (isRecording()) finishRecording();
    // A file created but never started is discarded, so calling this twice leaves no header-only
    // file behind. The flag stays false until the new file is open, in case opening throws.
    if (fileAwaitingStart_) wav_.discard();
    fileAwaitingStart_ = false;
    openWavFile();
    fileAwaitingStart_ = true;
}

void CaptureRecorder::startRecording() {
    if (!fileAwaitingStart_) openRecordingFile();
    fileAwaitingStart_ = false;
    lastHalf_ = 0;
    writingBlocks_ = false;
    bytesWritten_ = 0;
    nextWrite_ = 0;
    failure_.reset();
    stoppedAtLimit_ = false;
    try {
        // The buffer used for measuring may be anywhere in its loop; a new one matches the
        // nextWrite_ of 0 set above.
        buffer_.reset();
        createCaptureBuffer();
        buffer_->startLooping();
    } catch (...) {
        wav_.discard();
        throw;
    }
}

std::int32_t CaptureRecorder::dataLimit() const {
    if (fileSizeLimit_ <= 0) return maxDataBytes;
    const std::int64_t frame = format_.blockAlign();
    const std::int64_t data = std::max<std::int64_t>(0, fileSizeLimit_ - kWavHeaderBytes);
    // The division rounds down to whole frames: a limit of 1,000,001 bytes leaves 999,957 after
    // the header and gives 999,956. A limit smaller than the header gives 0.
    return static_cast<std::int32_t>(std::min<std::int64_t>(maxDataBytes, data / frame * frame));
}

std::int64_t CaptureRecorder::capturedBytes() const {
    if (!isRecording() || !buffer_) return bytesWritten_;
    // Before the first block the buffer's first half may still be filling from offset 0.
    std::int32_t pending = 0;
    platform::skipOnFailure([&] {
        const std::int32_t read = buffer_->currentPosition().read;
        // The remainder of a negative number is negative in C++, hence the added buffer length.
        // With nextWrite_ at 352,800 and the cursor at 100,000, the difference of -252,800 becomes
        // 452,800 bytes pending.
        pending =
            ((read - nextWrite_) % kCaptureBufferBytes + kCaptureBufferBytes) % kCaptureBufferBytes;
    });
    return std::int64_t{bytesWritten_} + pending;
}

void CaptureRecorder::writeBlock(std::int32_t offset, std::int32_t count) {
    count = std::min(count, dataLimit() - bytesWritten_);
    if (count <= 0) return;
    buffer_->read(offset, count, blockBuffer_.data());
    wav_.append(blockBuffer_.data(), count);
    // The counters move after the append, so a read or write that throws leaves them at the last
    // block that succeeded.
    bytesWritten_ += count;
    nextWrite_ = (offset + count) % kCaptureBufferBytes;
}

void CaptureRecorder::writeCapturedUpTo(std::int32_t readCursor) {
    std::int32_t pending = ((readCursor - nextWrite_) % kCaptureBufferBytes + kCaptureBufferBytes) %
                           kCaptureBufferBytes;
    // Half by half: a cursor that wrapped before the poll noticed leaves a completed half
    // and then the new part.
    while (pending > 0 && bytesWritten_ < dataLimit()) {
        // A half is also the most blockBuffer_ can hold. 452,800 bytes pending from offset 352,800
        // are written as 352,800 up to the buffer's end, then 100,000 from offset 0.
        const std::int32_t chunk = std::min(pending, kHalfBufferBytes);
        writeBlock(nextWrite_, chunk);
        pending -= chunk;
    }
}

void CaptureRecorder::abandonRecording(const QString& why) {
    failure_ = why;
    writingBlocks_ = false;
    // A failing close is swallowed here, so that it cannot escape poll or replace the reason
    // already stored.
    platform::skipOnFailure([&] { wav_.close(); });
    filename_.clear();
}

void CaptureRecorder::poll() {
    if (!isRecording() || !buffer_) return;
    try {
        const std::int16_t previousHalf = lastHalf_;
        cursors_ = buffer_->currentPosition();
        const std::int16_t newHalf = cursors_.read < kHalfBufferBytes ? 1 : 2;
        lastHalf_ = newHalf;
        if (newHalf == previousHalf) return;
        // The first poll normally finds half 1 and writes nothing, as writingBlocks_ is still
        // false. A change to half 2 then writes the first half, and the change back to 1 writes
        // the second. The nextWrite_ tests make sure the half is the one due.
        if (newHalf == 2 && nextWrite_ == 0) {
            writingBlocks_ = true;
            writeBlock(0, kHalfBufferBytes);
        } else if (newHalf == 1 && writingBlocks_ && nextWrite_ == kHalfBufferBytes) {
            writeBlock(kHalfBufferBytes, kHalfBufferBytes);
        }
        // Tested before dataLimit, which can be the same number: reaching the WAV limit is
        // reported as a failure, reaching the user's is not.
        if (bytesWritten_ >= maxDataBytes) {
            stoppedAtLimit_ = true;
            abandonRecording(
                QStringLiteral("The recording reached the largest size a WAV file "
                               "can hold."));
        } else if (bytesWritten_ >= dataLimit()) {
            // The user's limit: an ending asked for, not a failure. Measuring goes on.
            stoppedAtLimit_ = true;
            writingBlocks_ = false;
            filename_.clear();
            wav_.close();
        }
    } catch (const WavError& e) {
        abandonRecording(QString::fromStdString(e.what()));
    } catch (const std::exception& e) {
        abandonRecording(QStringLiteral("The sound capture failed: %1").arg(e.what()));
    }
}

void CaptureRecorder::finishRecording() {
    if (fileAwaitingStart_) {
        fileAwaitingStart_ = false;
        wav_.discard();
        filename_.clear();
        return;
    }
    if (!isRecording()) return;
    // Stopped before the cursor is read, so the tail's end does not move on while it is being
    // written.
    platform::skipOnFailure([&] { buffer_->stop(); });
    writingBlocks_ = false;
    bool haveCursors = false;
    try {
        cursors_ = buffer_->currentPosition();
        haveCursors = true;
    } catch (const std::exception& e) {
        failure_ = QStringLiteral("The sound capture failed: %1").arg(e.what());
    }
    // Without a cursor the tail's length is unknown; the file is then closed with the blocks it
    // already has.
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
    try {
        wav_.close();
    } catch (const WavError& e) {
        failure_ = QString::fromStdString(e.what());
    }
    filename_.clear();
}

void CaptureRecorder::stopRecording() {
    finishRecording();
    // This relies on the recording being finished: startCapture returns at once while one is
    // running.
    startCapture();
}

std::optional<QString> CaptureRecorder::takeFailure() {
    auto f = std::move(failure_);
    // A moved-from optional still counts as holding a value, so without the reset the next call
    // would report a failure again.
    failure_.reset();
    return f;
}

void CaptureRecorder::probeLevel() {
    try {
        if (!buffer_) throw platform::audio::CaptureError("no capture buffer");
        const std::int32_t size = buffer_->size();
        cursors_ = buffer_->currentPosition();
        const std::int32_t newPosition =
            static_cast<std::int32_t>(platform::roundToInt(cursors_.read / 2.0)) * 2;
        // When the cursor has wrapped, the stretch runs over the buffer's end: from 700,000 to
        // 4,400 it is 5,600 + 4,400 = 10,000 bytes.
        const std::int32_t n = newPosition >= probePosition_ ? newPosition - probePosition_
                                                             : size - probePosition_ + newPosition;
        const std::size_t values = static_cast<std::size_t>(n) / 2;
        if (probeBuffer_.size() < values + 1) probeBuffer_.resize(values + 1);
        if (n > 0) buffer_->read(probePosition_ % size, n, probeBuffer_.data());
        peakLevel_ = 0;
        averageLevel_ = 0;
        std::int32_t level = 0;
        // The samples alternate between two channels, so a step of three takes values from both in
        // turn. Each is averaged with the running level, which damps single spikes: from 0, two
        // values of 10,000 give 5,000, then 7,500.
        for (std::size_t i = 0; i < values; i += 3) {
            const std::int32_t s = std::abs(static_cast<std::int32_t>(probeBuffer_[i]));
            level = static_cast<std::int32_t>(platform::roundToInt((level + s) / 2.0));
            if (level > peakLevel_) peakLevel_ = level;
        }
        probePosition_ = newPosition;
    } catch (...) {
        peakLevel_ = 0;
    }
}

}  // namespace recorder
