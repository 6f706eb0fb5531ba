#pragma once
// The length of an audio file, reading only as far as needed to know it.
#include <QString>
#include <string>

namespace platform::audio {

enum class MediaKind { ffmpeg, midi };

struct MediaInfo {
    MediaKind kind = MediaKind::ffmpeg;
    double seconds = 0;
};

// Checks that the path is a readable, non-empty file of a kind the engine plays, and reads its
// length: MPEG audio from its VBR header or by walking its frames, MIDI from its tempo map,
// FLAC, Ogg, MP4, WavPack and raw AAC by reading their headers (container_length.h),
// everything else from FFmpeg. AudioError (with a sentence naming the file) otherwise.
MediaInfo probeMedia(const std::string& path);

// Seconds; AudioError when the file cannot be played.
double probeDuration(const QString& path);

}  // namespace platform::audio
