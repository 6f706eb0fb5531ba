/*
 * Turns a block of integer PCM into a mono float loop at the engine's rate and adds it to stereo
 * output. The constructor and write() both fill raw_ and run convert() over all of it; mixInto()
 * reads only the result, loop_. playLooping() registers the object with the engine once and sets
 * playing_, which stop() clears, so later starts and stops just flip that flag.
 */
#include "platform/audio/tone_buffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform::audio {

EngineToneBuffer::EngineToneBuffer(std::shared_ptr<Engine> engine, const PcmFormat& format,
                                   std::int32_t bytes)
    : engine_(std::move(engine)), format_(format) {
    const int bits = format.bitsPerSample;
    if ((bits != 8 && bits != 16 && bits != 24 && bits != 32) || format.channels < 1 ||
        format.channels > 8 || format.samplesPerSecond < 1000 || format.samplesPerSecond > 384000)
        throw CaptureError("Unsupported tone buffer format");
    // At least one whole frame, so convert() never returns an empty loop.
    if (bytes < format.blockAlign()) throw CaptureError("Tone buffer too small");
    // 8-bit PCM is unsigned with its midpoint at 0x80; the wider formats are signed and silent at
    // 0.
    raw_.assign(static_cast<std::size_t>(bytes), bits == 8 ? 0x80 : 0);
    loop_ = convert();
}

EngineToneBuffer::~EngineToneBuffer() {
    // The engine was given a bare pointer to this object, so it is withdrawn before the members
    // go.
    if (inMix_) engine_->remove(this);
}

void EngineToneBuffer::write(const void* bytes, std::int32_t count) {
    // A negative count copies nothing, and a short write leaves the old tail in place.
    const std::size_t n = std::min(raw_.size(), static_cast<std::size_t>(std::max(0, count)));
    std::memcpy(raw_.data(), bytes, n);
    std::vector<float> next = convert();
    // Only the swap and the position check run inside; the conversion comes before, and the old
    // samples are freed after.
    engine_->withOutputHeld([&] {
        loop_.swap(next);
        if (pos_ >= loop_.size()) pos_ = 0;
    });
}

void EngineToneBuffer::playLooping() {
    if (!inMix_) {
        if (!engine_->add(this)) throw CaptureError("Too many sounds playing at once");
        inMix_ = true;
    }
    playing_.store(true, std::memory_order_release);
    engine_->sourceStarted();
}

void EngineToneBuffer::stop() {
    // pos_ is kept, so the next playLooping() carries on from there.
    playing_.store(false, std::memory_order_release);
}

// The buffer as mono float at the engine's rate; the resampled loop keeps the same length in
// time, so a buffer holding whole periods loops without a seam.
std::vector<float> EngineToneBuffer::convert() const {
    const int bytesPerSample = format_.bitsPerSample / 8;
    const std::size_t frames = raw_.size() / format_.blockAlign();
    std::vector<float> in(frames);
    for (std::size_t f = 0; f < frames; ++f) {
        float sum = 0;
        for (int c = 0; c < format_.channels; ++c) {
            const std::uint8_t* p = raw_.data() + f * format_.blockAlign() + c * bytesPerSample;
            std::int32_t v = 0;
            // Each width is shifted to the top of 32 bits, so one divisor serves all: 16-bit
            // 0x4000 becomes 0x40000000, or 0.5.
            switch (bytesPerSample) {
                case 1:
                    v = (p[0] - 128) << 24;
                    break;
                case 2:
                    v = std::int32_t(std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 24);
                    break;
                case 3:
                    v = std::int32_t(std::uint32_t(p[0]) << 8 | std::uint32_t(p[1]) << 16 |
                                     std::uint32_t(p[2]) << 24);
                    break;
                default:
                    v = std::int32_t(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 |
                                     std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24);
            }
            sum += float(v) / 2147483648.0f;
        }
        in[f] = sum / format_.channels;
    }
    const int outRate = engine_->sampleRate();
    if (outRate == format_.samplesPerSecond || frames == 0) return in;
    const auto outFrames = static_cast<std::size_t>(
        std::max<long long>(1, std::llround(double(frames) * outRate / format_.samplesPerSecond)));
    std::vector<float> out(outFrames);
    for (std::size_t j = 0; j < outFrames; ++j) {
        // 441 frames at 44100 Hz become 480 at 48000; the last, x = 440.08, blends frame 440 with
        // frame 0 across the loop point.
        const double x = double(j) * frames / outFrames;
        const auto i = static_cast<std::size_t>(x);
        const float frac = static_cast<float>(x - i);
        out[j] = in[i] + (in[(i + 1) % frames] - in[i]) * frac;
    }
    return out;
}

void EngineToneBuffer::mixInto(float* out, std::size_t frames) noexcept {
    if (!playing_.load(std::memory_order_acquire) || loop_.empty()) return;
    const std::size_t n = loop_.size();
    for (std::size_t i = 0; i < frames; ++i) {
        const float s = loop_[pos_];
        out[2 * i] += s;
        out[2 * i + 1] += s;
        if (++pos_ == n) pos_ = 0;
    }
}

}  // namespace platform::audio
