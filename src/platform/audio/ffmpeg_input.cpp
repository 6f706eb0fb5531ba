/*
 * Opens a demuxer over an already open file by giving FFmpeg read and seek callbacks in place of
 * its own file access. The constructor ties the callbacks to this object and lets FFmpeg detect
 * the format; from then on FFmpeg calls `read` and `seek` as it demuxes, and both work on `pos_`.
 * `read` also counts the bytes taken since the last sound, a count the caller resets through
 * `soundFound`.
 */
#include "platform/audio/ffmpeg_input.h"

#include <unistd.h>

#include <cerrno>

#include "platform/audio/audio_graph.h"

namespace platform::audio {

namespace {

constexpr int kIoBufferBytes = 64 * 1024;

}  // namespace

FfmpegInput::FfmpegInput(const std::string& path, std::shared_ptr<const RegularFile> file,
                         const std::atomic<bool>* cancel)
    : file_(std::move(file)), cancel_(cancel) {
    initFfmpeg();
    const FfmpegApi& ff = ffmpeg();
    auto* buffer = static_cast<unsigned char*>(ff.av_malloc(kIoBufferBytes));
    if (buffer) io_ = ff.avio_alloc_context(buffer, kIoBufferBytes, 0, this, &read, nullptr, &seek);
    if (!io_) {
        ff.av_free(buffer);
        throw AudioError("Out of memory");
    }
    fmt_ = ff.avformat_alloc_context();
    if (!fmt_) {
        // A constructor that throws never reaches the destructor, so each failure frees what
        // exists so far. The buffer goes first, because freeing the context leaves it behind.
        ff.av_free(io_->buffer);
        ff.avio_context_free(&io_);
        throw AudioError("Out of memory");
    }
    fmt_->pb = io_;
    fmt_->interrupt_callback.callback = &interrupted;
    fmt_->interrupt_callback.opaque = this;
    // The name only helps FFmpeg guess the format from the extension; it opens nothing.
    const int rc = ff.avformat_open_input(&fmt_, path.c_str(), nullptr, nullptr);
    if (rc < 0) {  // fmt_ is freed by the failed open
        ff.av_free(io_->buffer);
        ff.avio_context_free(&io_);
        throw AudioError("Not a playable sound file: " + path);
    }
}

FfmpegInput::~FfmpegInput() {
    const FfmpegApi& ff = ffmpeg();
    // Closed before `io_` is freed, since the demuxer may still use it; FFmpeg leaves an I/O
    // context supplied by the caller for us to free.
    ff.avformat_close_input(&fmt_);
    if (io_) {
        ff.av_free(io_->buffer);  // the context may have replaced the buffer it was given
        ff.avio_context_free(&io_);
    }
}

int FfmpegInput::read(void* opaque, std::uint8_t* buf, int size) {
    auto* self = static_cast<FfmpegInput*>(opaque);
    if (self->cancel_ && self->cancel_->load(std::memory_order_relaxed)) return AVERROR_EXIT;
    if (self->sinceSound_ > self->limit_) return AVERROR_EOF;
    for (;;) {
        // Reading at `pos_` leaves the descriptor's own offset alone, so other readers of the same
        // file are not disturbed.
        const ssize_t got = pread(self->file_->fd(), buf, static_cast<std::size_t>(size),
                                  static_cast<off_t>(self->pos_));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return AVERROR(errno);
        if (got == 0) return AVERROR_EOF;
        self->pos_ += got;
        self->sinceSound_ += static_cast<std::uint64_t>(got);
        return static_cast<int>(got);
    }
}

std::int64_t FfmpegInput::seek(void* opaque, std::int64_t offset, int whence) {
    auto* self = static_cast<FfmpegInput*>(opaque);
    const auto size = static_cast<std::int64_t>(self->file_->size());
    if (whence & AVSEEK_SIZE) return size;
    std::int64_t to = 0;
    // With size 1000 and `pos_` 300, SEEK_CUR with -100 goes to 200 and SEEK_END with -128 to 872.
    // A target past the end is accepted; the next read there reports the end.
    switch (whence & ~AVSEEK_FORCE) {
        case SEEK_SET:
            to = offset;
            break;
        case SEEK_CUR:
            to = self->pos_ + offset;
            break;
        case SEEK_END:
            to = size + offset;
            break;
        default:
            return AVERROR(EINVAL);
    }
    if (to < 0) return AVERROR(EINVAL);
    self->pos_ = to;
    return to;
}

int FfmpegInput::interrupted(void* opaque) {
    auto* self = static_cast<FfmpegInput*>(opaque);
    return self->cancel_ && self->cancel_->load(std::memory_order_relaxed) ? 1 : 0;
}

}  // namespace platform::audio
