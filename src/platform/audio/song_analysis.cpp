// Decodes a song faster than real time on the caller's thread and measures, in the one pass, its
// audible span, its loudness (libebur128) and its beat (aubio).
#include "platform/audio/song_analysis.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/audio/audio_graph.h"
#include "platform/audio/decoder.h"
#include "platform/audio/ffmpeg_util.h"

namespace platform::audio {

namespace {

// Follows the RMS level of consecutive windows and remembers the first and last loud one.
class AudibleSpan {
  public:
    // Dividing by 10 rather than 20 turns the level into a mean square, and the factor
    // windowFrames lets closeWindow compare its raw sum without a division. For -50 dBFS and 2205
    // frames the threshold is 0.00001 * 2205 = 0.02205. windowFrames must be at least 1, or no
    // window would close.
    AudibleSpan(std::size_t windowFrames, double thresholdDbfs)
        : windowFrames_(windowFrames),
          threshold_(std::pow(10.0, thresholdDbfs / 10.0) * static_cast<double>(windowFrames)) {}

    // Takes interleaved stereo, so `count` is in frames, not floats. A window may begin in one
    // call and end in a later one, as sum_ and inWindow_ carry over: the block size does not
    // change the result.
    void add(const float* frames, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            const double l = frames[2 * i], r = frames[2 * i + 1];
            peak_ = std::max({peak_, std::abs(l), std::abs(r)});
            // The mean of both channels' power: a sound in one channel only measures 3 dB below
            // the same sound in both.
            sum_ += 0.5 * (l * l + r * r);
            if (++inWindow_ == windowFrames_) closeWindow();
        }
    }
    // The last, shorter window counts as one of its own length.
    void finish() {
        // Also keeps the division below from a zero divisor. A partial sum is scaled up to a full
        // window, so 1000 frames of 2205 are multiplied by 2.205 before the comparison, while the
        // end marked stays the real last frame.
        if (inWindow_ == 0) return;
        const double scaled = sum_ * static_cast<double>(windowFrames_) / inWindow_;
        if (scaled > threshold_) markLoud(framesDone_ + inWindow_);
        framesDone_ += inWindow_;
        inWindow_ = 0;
    }
    bool any() const { return firstLoud_ >= 0; }
    std::int64_t firstLoudFrame() const { return firstLoud_; }
    std::int64_t endOfLastLoudFrame() const { return lastLoudEnd_; }
    // Counts closed windows only, so it is the whole length only once finish() has run.
    std::int64_t frames() const { return framesDone_; }
    double peak() const { return peak_; }

  private:
    void closeWindow() {
        if (sum_ > threshold_) markLoud(framesDone_ + windowFrames_);
        framesDone_ += windowFrames_;
        inWindow_ = 0;
        sum_ = 0;
    }
    // Must run before framesDone_ moves on, while that is still the start of the loud window. The
    // start is set once and the end each time, so quiet passages between loud windows stay inside
    // the span.
    void markLoud(std::int64_t windowEnd) {
        if (firstLoud_ < 0) firstLoud_ = framesDone_;
        lastLoudEnd_ = windowEnd;
    }

    const std::size_t windowFrames_;
    const double threshold_;  // mean square of a window at the threshold, times its length
    double sum_ = 0, peak_ = 0;
    std::size_t inWindow_ = 0;
    std::int64_t framesDone_ = 0, firstLoud_ = -1, lastLoudEnd_ = 0;
};

}  // namespace

SongAnalysis analyseSong(const std::string& path, const AnalysisOptions& options,
                         const std::atomic<bool>* cancel) {
    // A FIFO or a device would block the decoder or never end.
    struct stat sb {};
    if (::stat(path.c_str(), &sb) != 0 || !S_ISREG(sb.st_mode))
        throw AudioError("Not a regular file: " + path);
    const int rate = options.sampleRate;
    std::unique_ptr<Decoder> decoder = openFileDecoder(path, rate, cancel);
    LoudnessMeter meter(rate);
    BeatTracker beat(rate);

    // Rounded to the nearest frame and held to at least one: 0.05 s at 44100 gives 2205.5, cut to
    // 2205.
    const auto windowFrames =
        static_cast<std::size_t>(std::max(1.0, options.windowSeconds * rate + 0.5));
    AudibleSpan span(windowFrames, options.thresholdDbfs);
    constexpr std::size_t kBlock = 8192;
    std::vector<float> block(kBlock * 2);
    for (;;) {
        // Looked at once a block, about 0.19 s of sound at 44100; the decoder was given the same
        // flag.
        if (cancel && cancel->load(std::memory_order_relaxed))
            throw AudioError("Analysis of " + path + " cancelled");
        const std::size_t got = decoder->read(block.data(), kBlock);
        if (got == 0) break;
        span.add(block.data(), got);
        meter.add(block.data(), got);
        beat.add(block.data(), got);
    }
    span.finish();

    SongAnalysis a;
    // The length comes from the frames decoded, not from what the file's header claims.
    a.durationSeconds = static_cast<double>(span.frames()) / rate;
    a.silent = !span.any();
    // For digital silence the logarithm is skipped and peakDbfs keeps its initial minus infinity.
    if (span.peak() > 0) a.peakDbfs = 20 * std::log10(span.peak());
    if (!a.silent) {
        a.audibleStartSeconds = static_cast<double>(span.firstLoudFrame()) / rate;
        a.audibleEndSeconds = static_cast<double>(span.endOfLastLoudFrame()) / rate;
    }
    a.loudnessLufs = meter.integratedLufs();
    a.envelope = meter.takeEnvelope();
    // The intro comes first because the search for the outro takes it as an input.
    a.introSeconds =
        introSecondsOf(a.envelope, a.loudnessLufs, a.audibleStartSeconds, a.audibleEndSeconds);
    a.outroSeconds =
        outroSecondsOf(a.envelope, a.loudnessLufs, a.introSeconds, a.audibleEndSeconds);
    if (!a.silent) a.beat = beat.finish();
    a.replayGainTrackDb = readReplayGainTrackDb(path);
    return a;
}

std::optional<double> parseReplayGainDb(const std::string& text) {
    const char* begin = text.c_str();
    while (*begin == ' ' || *begin == '\t') ++begin;
    char* end = nullptr;
    // strtod stops where the number ends, and only blanks and a unit may follow: "-6.54 dB" leaves
    // " dB" and gives -6.54, while "-6.54 LU" gives nothing. It also accepts "inf" and "nan",
    // hence the isfinite test.
    const double v = std::strtod(begin, &end);
    if (end == begin || !std::isfinite(v)) return std::nullopt;
    while (*end == ' ' || *end == '\t') ++end;
    const std::string unit(end);
    if (!unit.empty() && unit != "dB" && unit != "db" && unit != "DB") return std::nullopt;
    return v;
}

std::optional<double> readReplayGainTrackDb(const std::string& path) {
    try {
        initFfmpeg();
        AVFormatContext* raw = nullptr;
        if (ffmpeg().avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0)
            return std::nullopt;
        // Owns the context from here on, so each return below releases it.
        std::unique_ptr<AVFormatContext, FormatCloser> fmt(raw);
        auto fromTags = [](const AVDictionary* tags) -> std::optional<double> {
            // With no flags set, av_dict_get ignores case, so a lower-case tag is found too.
            const AVDictionaryEntry* e =
                ffmpeg().av_dict_get(tags, "REPLAYGAIN_TRACK_GAIN", nullptr, 0);
            return e && e->value ? parseReplayGainDb(e->value) : std::nullopt;
        };
        // Asked before the stream info, since a tag found here spares reading packets.
        if (auto v = fromTags(fmt->metadata)) return v;
        // Ogg keeps its comments with the stream, and they are read with the first packets.
        if (ffmpeg().avformat_find_stream_info(fmt.get(), nullptr) < 0) return std::nullopt;
        if (auto v = fromTags(fmt->metadata)) return v;
        for (unsigned i = 0; i < fmt->nb_streams; ++i)
            if (fmt->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
                if (auto v = fromTags(fmt->streams[i]->metadata)) return v;
    } catch (const AudioError&) {
    }
    return std::nullopt;
}

}  // namespace platform::audio
