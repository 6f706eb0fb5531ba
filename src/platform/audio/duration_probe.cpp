#include "platform/audio/duration_probe.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/audio/audio_graph.h"
#include "platform/audio/container_length.h"
#include "platform/audio/ffmpeg_util.h"
#include "platform/audio/midi_file.h"
#include "platform/audio/mpeg_scan.h"

namespace platform::audio {

namespace {

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) close(fd);
    }
};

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

double ffmpegLength(const std::string& path, bool mpegExtension, int fd, std::uint64_t size) {
    initFfmpeg();
    AVFormatContext* raw = nullptr;
    int rc = ffmpeg().avformat_open_input(&raw, path.c_str(), nullptr, nullptr);
    if (rc < 0) throw AudioError("Not a playable sound file: " + path);
    std::unique_ptr<AVFormatContext, FormatCloser> fmt(raw);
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
    auto lengthOf = [&](AVStream* st) -> double {
        if (fmt->duration != AV_NOPTS_VALUE && fmt->duration > 0)
            return double(fmt->duration) / AV_TIME_BASE;
        if (st && st->duration != AV_NOPTS_VALUE && st->duration > 0)
            return double(st->duration) * av_q2d(st->time_base);
        return 0;
    };

    AVStream* st = audioStream();
    double seconds = lengthOf(st);
    if (!st || seconds <= 0) {
        if (ffmpeg().avformat_find_stream_info(fmt.get(), nullptr) < 0)
            throw AudioError("Not a playable sound file: " + path);
        st = audioStream();
        seconds = lengthOf(st);
    }
    if (!st) throw AudioError("No playable sound in " + path);
    if (name == "mp3") {
        // MPEG audio under another name: time it by its frames like any .mp3.
        if (auto len = scanMpegLength(fd, size)) seconds = len->seconds;
    }
    if (!(seconds > 0)) throw AudioError("Cannot tell the length of " + path);
    return seconds;
}

}  // namespace

MediaInfo probeMedia(const std::string& path) {
    Fd f;
    f.fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (f.fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) throw AudioError("File not found: " + path);
        if (errno == EACCES || errno == EPERM) throw AudioError("No permission to read " + path);
        throw AudioError("Cannot open " + path + ": " + std::strerror(errno));
    }
    struct stat sb {};
    if (fstat(f.fd, &sb) != 0) throw AudioError("Cannot open " + path);
    if (S_ISDIR(sb.st_mode)) throw AudioError("Not a file but a folder: " + path);
    if (!S_ISREG(sb.st_mode)) throw AudioError("Not a regular file: " + path);
    if (sb.st_size == 0) throw AudioError("Empty file: " + path);
    const auto size = static_cast<std::uint64_t>(sb.st_size);

    std::uint8_t head[4] = {};
    const ssize_t got = pread(f.fd, head, sizeof head, 0);
    if (got < 0) throw AudioError("Cannot read " + path + ": " + std::strerror(errno));
    const std::string ext = lowerExtension(path);

    MediaInfo info;
    if (looksLikeMidi(head, static_cast<std::size_t>(got)) || ext == "mid" || ext == "midi") {
        info.kind = MediaKind::midi;
        info.seconds = MidiTiming::load(path).durationSeconds();
        return info;
    }
    const bool mpeg = isMpegAudioExtension(ext);
    if (mpeg) {
        if (auto len = scanMpegLength(f.fd, size); len && len->seconds > 0) {
            info.seconds = len->seconds;
            return info;
        }
    }
    if (auto seconds = readContainerLength(f.fd, size); seconds && *seconds > 0) {
        info.seconds = *seconds;
        return info;
    }
    info.seconds = ffmpegLength(path, mpeg, f.fd, size);
    return info;
}

double probeDuration(const QString& path) {
    return probeMedia(path.toStdString()).seconds;
}

}  // namespace platform::audio
