#pragma once
// Small helpers shared by the FFmpeg decoder and the duration probe.
#include <string>

#include "platform/audio/ffmpeg_api.h"

namespace platform::audio {

// Quietens FFmpeg's logging once per process: damaged frames are expected, not news.
void initFfmpeg();

inline std::string ffmpegError(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    ffmpeg().av_strerror(code, buf, sizeof buf);
    return buf;
}

struct FormatCloser {
    void operator()(AVFormatContext* f) const { ffmpeg().avformat_close_input(&f); }
};

}  // namespace platform::audio
