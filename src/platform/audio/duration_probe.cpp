/*
 * Finds what kind of sound a file holds and how long it plays, trying header and frame readers
 * before FFmpeg. The file is opened once, and the readers share its descriptor and size. MIDI is
 * settled first; then MPEG frames, if the extension asks for them, and container headers are
 * tried, and the first length above zero ends the search. What is left goes to FFmpeg, which
 * either gives a positive length or ends in an AudioError.
 */
#include "platform/audio/duration_probe.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/audio/audio_graph.h"
#include "platform/audio/container_length.h"
#include "platform/audio/ffmpeg_input.h"
#include "platform/audio/ffmpeg_util.h"
#include "platform/audio/midi_file.h"
#include "platform/audio/mpeg_scan.h"
#include "platform/audio/regular_file.h"

namespace platform::audio {

namespace {

// A dot before the last slash belongs to a directory: "a.b/Song" gives an empty string,
// "a.b/Song.MP3" gives "mp3".
std::string lowerExtension(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

bool isMpegAudioExtension(const std::string& ext) {
    return ext == "mp1" || ext == "mp2" || ext == "mp3" || ext == "mpa" || ext == "mpga";
}

double ffmpegLength(const std::string& path, bool mpegExtension,
                    const std::shared_ptr<const RegularFile>& file) {
    FfmpegInput input(path, file);
    AVFormatContext* const fmt = input.format();
    const std::string name = fmt->iformat->name;
    // The frame walk already found no MPEG audio here: FFmpeg's "mp3" would be a guess.
    if (mpegExtension && name == "mp3") throw AudioError("Not a playable sound file: " + path);

    auto audioStream = [&]() -> AVStream* {
        for (unsigned i = 0; i < fmt->nb_streams; ++i) {
            AVStream* st = fmt->streams[i];
            if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO &&
                ffmpeg().avcodec_find_decoder(st->codecpar->codec_id))
                return st;
        }
        return nullptr;
    };
    // The container's duration counts in AV_TIME_BASE units, a stream's in its own time base: a
    // container duration of 2500000 is 2.5 s. Zero means neither is known yet.
    auto lengthOf = [&](AVStream* st) -> double {
        if (fmt->duration != AV_NOPTS_VALUE && fmt->duration > 0)
            return double(fmt->duration) / AV_TIME_BASE;
        if (st && st->duration != AV_NOPTS_VALUE && st->duration > 0)
            return double(st->duration) * av_q2d(st->time_base);
        return 0;
    };

    AVStream* st = audioStream();
    double seconds = lengthOf(st);
    // Opening may leave streams or lengths unknown. avformat_find_stream_info reads packets to
    // learn them, so it runs just when needed, and the stream and length are then looked up
    // afresh.
    if (!st || seconds <= 0) {
        if (ffmpeg().avformat_find_stream_info(fmt, nullptr) < 0)
            throw AudioError("Not a playable sound file: " + path);
        st = audioStream();
        seconds = lengthOf(st);
    }
    if (!st) throw AudioError("No playable sound in " + path);
    if (name == "mp3") {
        // MPEG audio under another name: time it by its frames like any .mp3.
        if (auto len = scanMpegLength(file->fd(), file->size())) seconds = len->seconds;
    }
    // The negated test refuses a NaN along with zero and negative lengths.
    if (!(seconds > 0)) throw AudioError("Cannot tell the length of " + path);
    return seconds;
}

}  // namespace

MediaInfo probeMedia(const std::string& path) {
    const auto file = std::make_shared<const RegularFile>(path);
    const int fd = file->fd();
    const std::uint64_t size = file->size();

    std::uint8_t head[4] = {};
    // A file shorter than four bytes gives a short count, which is handed on so that the MIDI
    // check knows how many bytes are real.
    const ssize_t got = pread(fd, head, sizeof head, 0);
    if (got < 0) throw AudioError("Cannot read " + path + ": " + std::strerror(errno));
    const std::string ext = lowerExtension(path);

    MediaInfo info;
    if (looksLikeMidi(head, static_cast<std::size_t>(got)) || ext == "mid" || ext == "midi") {
        info.kind = MediaKind::midi;
        info.seconds = MidiTiming::parse(file->readAll(kMaxMidiBytes)).durationSeconds();
        return info;
    }
    const bool mpeg = isMpegAudioExtension(ext);
    if (mpeg) {
        // No frames, or a length of zero, falls through to the readers below: the extension may
        // not match the content.
        if (auto len = scanMpegLength(fd, size); len && len->seconds > 0) {
            info.seconds = len->seconds;
            return info;
        }
    }
    if (auto seconds = readContainerLength(fd, size); seconds && *seconds > 0) {
        info.seconds = *seconds;
        return info;
    }
    info.seconds = ffmpegLength(path, mpeg, file);
    return info;
}

double probeDuration(const QString& path) {
    return probeMedia(path.toStdString()).seconds;
}

}  // namespace platform::audio
