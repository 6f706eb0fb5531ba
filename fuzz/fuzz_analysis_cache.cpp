// libFuzzer target for the analysis cache's entry reader.
#include <QByteArray>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "platform/audio/analysis_cache.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace platform::audio;
    const FileStamp stamp{QStringLiteral("/music/a.mp3"), 1234, 5678};
    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // Half the inputs get the entry's head for this file, so the values behind it are reached.
    if (size > 0 && (data[0] & 1))
        bytes = "blendwave-analysis 2\npath=/music/a.mp3\nsize=1234\nmtime=5678\n" + bytes.mid(1);
    const auto a = readAnalysisEntry(bytes, stamp);
    if (!a) return 0;
    // What is accepted is a span inside the song, and a loudness the gain can use (or none, for
    // silence).
    if (!std::isfinite(a->durationSeconds) || a->audibleStartSeconds < 0 ||
        a->audibleEndSeconds < a->audibleStartSeconds ||
        a->durationSeconds < a->audibleEndSeconds || a->loudnessLufs > 30 ||
        std::isnan(a->peakDbfs) || (a->replayGainTrackDb && !std::isfinite(*a->replayGainTrackDb)))
        std::abort();
    return 0;
}
