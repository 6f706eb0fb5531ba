// MPEG audio layer III with libmpg123: about a third less CPU than FFmpeg's decoder, and no
// allocation per frame (each frame is decoded into libmpg123's own buffer and copied out).
// Its gapless handling (the LAME tag's encoder delay and padding, the decoder's own delay) and
// its sample-exact seeks give the same samples at the same positions as FFmpeg's decode.
#include <mpg123.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>

#include "platform/audio/audio_graph.h"
#include "platform/audio/decoder.h"
#include "platform/audio/regular_file.h"
#include "platform/audio/resampled_decoder.h"

namespace platform::audio {

namespace {

// Bytes searched for the next frame before the rest of the file counts as garbage: like the
// FFmpeg decoder's bound on reading without sound.
constexpr long kResyncLimitBytes = 4L << 20;
constexpr long kSeekPreframes = 8;
// FFmpeg mixes mono into stereo at -3 dB on each side; so does this decoder.
constexpr float kMonoToStereo = static_cast<float>(M_SQRT1_2);

class Mpg123Decoder final : public Decoder {
  public:
    Mpg123Decoder(const std::string& path, const std::atomic<bool>* cancel)
        : file_(path), cancel_(cancel) {
        static std::once_flag once;
        std::call_once(once, [] { mpg123_init(); });
        int err = MPG123_OK;
        h_ = mpg123_new(nullptr, &err);
        if (!h_) throw AudioError("Out of memory");
    }

    ~Mpg123Decoder() override {
        mpg123_close(h_);
        mpg123_delete(h_);
    }

    // False when the file is not layer III (FFmpeg plays it instead).
    bool open() {
        mpg123_param(h_, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0);
        mpg123_param(h_, MPG123_RESYNC_LIMIT, kResyncLimitBytes, 0);
        // After a seek, enough frames are decoded unheard to refill the bit reservoir, which
        // spans up to 511 bytes: several of MPEG-2's short frames at low bitrates.
        mpg123_param(h_, MPG123_PREFRAMES, kSeekPreframes, 0);
        // Every rate at its own (one other than the output's goes through FFmpeg's resampler,
        // as FFmpeg's decode would, not libmpg123's).
        mpg123_format_none(h_);
        const long* rates = nullptr;
        std::size_t count = 0;
        mpg123_rates(&rates, &count);
        for (std::size_t i = 0; i < count; ++i)
            mpg123_format(h_, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
        if (mpg123_replace_reader_handle(h_, &readAt, &seekTo, nullptr) != MPG123_OK) return false;
        if (mpg123_open_handle(h_, this) != MPG123_OK) return false;
        long rate = 0;
        int encoding = 0;
        if (mpg123_getformat(h_, &rate, &channels_, &encoding) != MPG123_OK) return false;
        mpg123_frameinfo info{};
        if (mpg123_info(h_, &info) != MPG123_OK || info.layer != 3) return false;
        rate_ = rate;
        return encoding == MPG123_ENC_FLOAT_32 && (channels_ == 1 || channels_ == 2);
    }

    std::size_t read(float* out, std::size_t frames) override {
        return readDecodedFrames(
            out, frames, [this] { return pendingFrames_ - pendingPos_; },
            [this](float* o, std::size_t n) {
                const float* in = pending_ + pendingPos_ * channels_;
                if (channels_ == 2) {
                    std::memcpy(o, in, n * 2 * sizeof(float));
                } else {
                    for (std::size_t i = 0; i < n; ++i)
                        o[2 * i] = o[2 * i + 1] = in[i] * kMonoToStereo;
                }
                pendingPos_ += n;
            },
            [this] { return decodeMore(); });
    }

    void seek(double seconds) override {
        const auto sample = static_cast<off_t>(std::max(0.0, seconds) * double(rate_) + 0.5);
        pendingPos_ = pendingFrames_ = 0;
        ended_ = mpg123_seek(h_, sample, SEEK_SET) < 0;
    }

  private:
    // Decodes the next frame into `pending_`; false at the end.
    bool decodeMore() {
        while (!ended_) {
            if (cancel_ && cancel_->load(std::memory_order_relaxed)) {
                ended_ = true;
                break;
            }
            off_t num = 0;
            unsigned char* audio = nullptr;
            std::size_t bytes = 0;
            const int rc = mpg123_decode_frame(h_, &num, &audio, &bytes);
            if (rc == MPG123_NEW_FORMAT) {
                long rate = 0;
                int encoding = 0;
                mpg123_getformat(h_, &rate, &channels_, &encoding);
                // Only the rate and encoding asked for are ever given; anything else is damage.
                if (channels_ != 1 && channels_ != 2) ended_ = true;
                continue;
            }
            if (rc != MPG123_OK) {
                ended_ = true;  // MPG123_DONE, or an error libmpg123 could not resync past
                break;
            }
            const std::size_t frameBytes = sizeof(float) * static_cast<std::size_t>(channels_);
            if (bytes < frameBytes) continue;  // all of it trimmed (the encoder's delay)
            pending_ = reinterpret_cast<const float*>(audio);
            pendingPos_ = 0;
            pendingFrames_ = bytes / frameBytes;
            return true;
        }
        return false;
    }

    // libmpg123 reads a frame's header and body apiece; the file is read in large blocks
    // instead, as a system call costs more here than decoding a few frames.
    static mpg123_ssize_t readAt(void* opaque, void* buf, std::size_t size) {
        auto* self = static_cast<Mpg123Decoder*>(opaque);
        if (self->cancel_ && self->cancel_->load(std::memory_order_relaxed)) return 0;
        const off_t from = self->pos_ - self->blockStart_;
        if (from < 0 || from >= static_cast<off_t>(self->blockBytes_)) {
            if (size >= sizeof self->block_) return self->readFile(buf, size);
            const ssize_t got = self->readFile(self->block_, sizeof self->block_, false);
            if (got <= 0) return got;
            self->blockStart_ = self->pos_;
            self->blockBytes_ = static_cast<std::size_t>(got);
            return readAt(opaque, buf, size);
        }
        const std::size_t n = std::min(size, self->blockBytes_ - static_cast<std::size_t>(from));
        std::memcpy(buf, self->block_ + from, n);
        self->pos_ += static_cast<off_t>(n);
        return static_cast<mpg123_ssize_t>(n);
    }

    // Reads at the position, moving it on when `advance`.
    ssize_t readFile(void* buf, std::size_t size, bool advance = true) {
        for (;;) {
            const ssize_t got = pread(file_.fd(), buf, size, pos_);
            if (got < 0 && errno == EINTR) continue;
            if (got > 0 && advance) pos_ += got;
            return got;
        }
    }

    static off_t seekTo(void* opaque, off_t offset, int whence) {
        auto* self = static_cast<Mpg123Decoder*>(opaque);
        off_t to = offset;
        if (whence == SEEK_CUR)
            to = self->pos_ + offset;
        else if (whence == SEEK_END)
            to = static_cast<off_t>(self->file_.size()) + offset;
        else if (whence != SEEK_SET)
            return -1;
        if (to < 0) return -1;
        self->pos_ = to;
        return to;
    }

  public:
    long rate() const { return rate_; }

  private:
    RegularFile file_;
    const std::atomic<bool>* cancel_;
    off_t pos_ = 0;
    unsigned char block_[64 * 1024];
    off_t blockStart_ = 0;
    std::size_t blockBytes_ = 0;
    mpg123_handle* h_ = nullptr;
    int channels_ = 2;
    long rate_ = 0;
    bool ended_ = false;
    const float* pending_ = nullptr;  // libmpg123's buffer, valid until the next decode
    std::size_t pendingPos_ = 0, pendingFrames_ = 0;
};

}  // namespace

bool isMpegAudioName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == "mp3" || ext == "mpa" || ext == "mpga";
}

std::unique_ptr<Decoder> openMpg123Decoder(const std::string& path, int outRate,
                                           const std::atomic<bool>* cancel) {
    if (!isMpegAudioName(path)) return nullptr;
    auto decoder = std::make_unique<Mpg123Decoder>(path, cancel);
    if (!decoder->open()) return nullptr;
    const int rate = static_cast<int>(decoder->rate());
    return atOutputRate(std::move(decoder), rate, outRate);
}

int mpg123DecoderRate(const std::string& path) {
    if (!isMpegAudioName(path)) return 0;
    try {
        Mpg123Decoder decoder(path, nullptr);
        return decoder.open() ? static_cast<int>(decoder.rate()) : 0;
    } catch (const AudioError&) {
        return 0;
    }
}

}  // namespace platform::audio
