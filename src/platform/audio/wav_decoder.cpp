// Plain PCM and float WAV without FFmpeg: the first song of a start-up need not wait for its
// libraries to load. It takes only what FFmpeg's decoder gives its resampler as stereo float
// (or converts straight), and converts it as that does, so every sample, the length and every
// seek are FFmpeg's (at another rate than the output's, through the same resampler); whatever
// FFmpeg reads differently (more channels, other sample formats, RF64, chunks its demuxer
// treats specially) is left to FFmpeg.
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>

#include "platform/audio/audio_graph.h"
#include "platform/audio/decoder.h"
#include "platform/audio/regular_file.h"
#include "platform/audio/resampled_decoder.h"
#include "platform/audio/wav_header.h"

namespace platform::audio {

namespace {

// FFmpeg mixes mono into stereo at -3 dB on each side; so does this decoder.
constexpr float kMonoToStereo = static_cast<float>(M_SQRT1_2);
constexpr std::size_t kBlockBytes = 64 * 1024;
// FFmpeg looks this far into 16-bit PCM for another codec carried in it (DTS or AC-3 as an
// S/PDIF stream, DTS as plain words) and plays that codec instead.
constexpr std::size_t kSniffBytes = 128 * 1024;

enum class Sample { s16, s24, s32, f32 };

struct WavPlan {
    Sample sample;
    int channels;
    std::uint32_t blockAlign;
    int rate;
    std::uint64_t dataStart, frames;
};

// FFmpeg's WAV demuxer stops on these (a LIST too short for its type, a broadcast extension
// cut short), or makes more of the file than sound (SMV video, XMA2).
bool chunkFfmpegReadsPlainly(const RiffChunk& c, std::uint64_t fileSize) {
    if (std::memcmp(c.id, "LIST", 4) == 0) return c.size >= 4;
    if (std::memcmp(c.id, "bext", 4) == 0) return c.size >= 602 && c.body + c.size <= fileSize;
    return std::memcmp(c.id, "SMV0", 4) != 0 && std::memcmp(c.id, "XMA2", 4) != 0;
}

// A channel layout FFmpeg's straight conversion takes: unspecified, or mono / stereo.
bool plainLayout(const WavHeader& h) {
    if (!h.extensible || h.channelMask == 0) return true;
    return h.channelMask == (h.channels == 1 ? 0x4u : 0x3u);
}

std::optional<Sample> sampleOf(const WavHeader& h) {
    if (h.tag == WavHeader::kFloat) return h.bits == 32 ? std::optional(Sample::f32) : std::nullopt;
    if (h.tag != WavHeader::kPcm) return std::nullopt;
    switch (h.bits) {
        case 16:
            return Sample::s16;
        case 24:
            return Sample::s24;
        case 32:
            return Sample::s32;
        default:
            return std::nullopt;
    }
}

// True when the bytes hold an S/PDIF burst preamble or a DTS frame sync, in any of the byte
// orders and word sizes FFmpeg's probes look for.
bool carriesAnotherCodec(const std::uint8_t* p, std::size_t n) {
    static constexpr std::uint8_t kSyncs[][4] = {
        {0x72, 0xf8, 0x1f, 0x4e},  // IEC 61937 Pa Pb, little-endian words
        {0x7f, 0xfe, 0x80, 0x01},  // DTS, 16-bit big-endian
        {0xfe, 0x7f, 0x01, 0x80},  // DTS, 16-bit little-endian
        {0x1f, 0xff, 0xe8, 0x00},  // DTS, 14-bit big-endian
        {0xff, 0x1f, 0x00, 0xe8},  // DTS, 14-bit little-endian
    };
    for (std::size_t i = 0; i + 4 <= n; ++i)
        for (const auto& sync : kSyncs)
            if (p[i] == sync[0] && std::memcmp(p + i, sync, 4) == 0) return true;
    return false;
}

// How to play the file, or empty when it is not one this decoder plays as FFmpeg would.
std::optional<WavPlan> planFor(const RegularFile& file) {
    FileWindow f(file.fd(), file.size(), kBlockBytes);
    const auto h = readWavHeader(f);
    if (!h) return std::nullopt;
    const auto sample = sampleOf(*h);
    if (!sample || (h->channels != 1 && h->channels != 2) || !plainLayout(*h)) return std::nullopt;
    // Where these disagree FFmpeg decodes, counts and seeks by different ones.
    const std::uint32_t blockAlign = h->channels * h->bits / 8;
    if (h->rate == 0 || h->rate > 1000000 || h->blockAlign != blockAlign ||
        h->byteRate != blockAlign * h->rate || h->extraBytes != 0 ||
        (h->extensible && h->validBits != 0 && h->validBits != h->bits))
        return std::nullopt;

    bool plain = true;
    forEachRiffChunk(f, 12, [&](const RiffChunk& c) {
        plain = chunkFfmpegReadsPlainly(c, f.size());
        return plain && c.body < h->data.body;
    });
    // A data chunk of no stated size, or of more than the file holds, runs to the end of the
    // file; FFmpeg reads no chunks after it then.
    const std::uint64_t dataStart = h->data.body, declared = h->data.size;
    std::uint64_t end = f.size();
    if (declared != 0 && declared != 0xffffffffu && dataStart + declared <= f.size()) {
        end = dataStart + declared;
        // FFmpeg plays a later data chunk too; metadata after the sound is read like that before.
        if (dataStart + declared < f.size() &&
            !forEachRiffChunk(f, h->data.next(), [&](const RiffChunk& c) {
                plain = plain && std::memcmp(c.id, "data", 4) != 0 &&
                        chunkFfmpegReadsPlainly(c, f.size());
                return plain;
            }))
            plain = false;
    }
    if (!plain) return std::nullopt;
    const std::uint64_t frames = (end - dataStart) / blockAlign;
    if (frames == 0) return std::nullopt;
    if (*sample != Sample::f32) {
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(kSniffBytes, end - dataStart));
        const std::uint8_t* p = f.at(dataStart, n);
        if (!p || carriesAnotherCodec(p, n)) return std::nullopt;
    }
    return WavPlan{*sample,    static_cast<int>(h->channels),
                   blockAlign, static_cast<int>(h->rate),
                   dataStart,  frames};
}

// One sample as FFmpeg's straight conversion gives it: 24-bit as FFmpeg's decoder widens it
// to 32 bits, integers scaled by a power of two.
template <Sample S>
float sampleAt(const std::uint8_t* p) {
    if constexpr (S == Sample::s16)
        return float(static_cast<std::int16_t>(le16(p))) * (1.0f / (1 << 15));
    if constexpr (S == Sample::s24)
        return float(static_cast<std::int32_t>(le16(p) << 8 | std::uint32_t(p[2]) << 24)) *
               (1.0f / (1U << 31));
    if constexpr (S == Sample::s32)
        return float(static_cast<std::int32_t>(le32(p))) * (1.0f / (1U << 31));
    return std::bit_cast<float>(le32(p));
}

template <Sample S, int Channels>
void convert(const std::uint8_t* in, float* out, std::size_t frames) {
    constexpr std::size_t bytes = S == Sample::s16 ? 2 : S == Sample::s24 ? 3 : 4;
    for (std::size_t i = 0; i < frames; ++i, in += bytes * Channels) {
        if constexpr (Channels == 1) {
            out[2 * i] = out[2 * i + 1] = sampleAt<S>(in) * kMonoToStereo;
        } else {
            out[2 * i] = sampleAt<S>(in);
            out[2 * i + 1] = sampleAt<S>(in + bytes);
        }
    }
}

using Convert = void (*)(const std::uint8_t*, float*, std::size_t);
// By sample format (in Sample's order) and channel count.
constexpr Convert kConverters[4][2] = {
    {&convert<Sample::s16, 1>, &convert<Sample::s16, 2>},
    {&convert<Sample::s24, 1>, &convert<Sample::s24, 2>},
    {&convert<Sample::s32, 1>, &convert<Sample::s32, 2>},
    {&convert<Sample::f32, 1>, &convert<Sample::f32, 2>},
};

class WavDecoder final : public Decoder {
  public:
    WavDecoder(const std::string& path, const std::atomic<bool>* cancel)
        : file_(path), cancel_(cancel) {}

    // False when FFmpeg plays the file instead.
    bool open() {
        const auto plan = planFor(file_);
        if (!plan) return false;
        plan_ = *plan;
        rate_ = plan_.rate;
        convert_ = kConverters[static_cast<int>(plan_.sample)][plan_.channels - 1];
        return true;
    }

    std::size_t read(float* out, std::size_t frames) override {
        return readDecodedFrames(
            out, frames, [this] { return blockFrames_ - blockPos_; },
            [this](float* o, std::size_t n) {
                convert_(block_ + blockPos_ * plan_.blockAlign, o, n);
                blockPos_ += n;
            },
            [this] { return readBlock(); });
    }

    // Lands where FFmpeg's decoder does: on the frame nearest the time, as its decoder drops
    // what lies before that; or later, where its demuxer lands on the frame nearest the time
    // truncated to microseconds (a time half-way between two frames, rounded up).
    void seek(double seconds) override {
        const double s = std::min(std::max(0.0, seconds), double(plan_.frames) / rate_ + 1.0);
        const auto nearest = static_cast<std::uint64_t>(s * rate_ + 0.5);
        const auto micros = static_cast<std::uint64_t>(s * 1e6);
        const std::uint64_t demuxed = (micros * std::uint64_t(rate_) + 500000) / 1000000;
        next_ = std::min(std::max(nearest, demuxed), plan_.frames);
        blockPos_ = blockFrames_ = 0;
    }

    int rate() const { return rate_; }

  private:
    // The next block of whole frames into `block_`; false at the end.
    bool readBlock() {
        if (next_ >= plan_.frames || (cancel_ && cancel_->load(std::memory_order_relaxed)))
            return false;
        const std::uint64_t want =
            std::min<std::uint64_t>(sizeof block_ / plan_.blockAlign, plan_.frames - next_);
        const auto at = static_cast<off_t>(plan_.dataStart + next_ * plan_.blockAlign);
        ssize_t got;
        do {
            got = pread(file_.fd(), block_, want * plan_.blockAlign, at);
        } while (got < 0 && errno == EINTR);
        if (got <= 0) return false;  // a read error, or the file shrank: its end
        blockFrames_ = static_cast<std::size_t>(got) / plan_.blockAlign;
        blockPos_ = 0;
        next_ += blockFrames_;
        return blockFrames_ > 0;
    }

    RegularFile file_;
    const std::atomic<bool>* cancel_;
    WavPlan plan_{};
    int rate_ = 0;
    Convert convert_ = nullptr;
    std::uint64_t next_ = 0;  // the frame after those in `block_`
    std::size_t blockPos_ = 0, blockFrames_ = 0;
    std::uint8_t block_[kBlockBytes];
};

}  // namespace

std::unique_ptr<Decoder> openWavDecoder(const std::string& path, int outRate,
                                        const std::atomic<bool>* cancel) {
    auto decoder = std::make_unique<WavDecoder>(path, cancel);
    if (!decoder->open()) return nullptr;
    const int rate = decoder->rate();
    return atOutputRate(std::move(decoder), rate, outRate);
}

int wavDecoderRate(const std::string& path) {
    try {
        const auto plan = planFor(RegularFile(path));
        return plan ? plan->rate : 0;
    } catch (const AudioError&) {
        return 0;
    }
}

}  // namespace platform::audio
