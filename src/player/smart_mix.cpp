/*
 * Converts curve names both ways and turns a song's analysis into the mix span and level offset
 * that Player::applyMusic sets on a deck, keeping no state between calls.
 */
#include "player/smart_mix.h"

#include <algorithm>
#include <cmath>

namespace player {

std::optional<FadeCurve> fadeCurveFromText(const QString& text) {
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("db")) return FadeCurve::Db;
    if (t == QLatin1String("power")) return FadeCurve::Power;
    if (t == QLatin1String("s")) return FadeCurve::S;
    return std::nullopt;
}

QString fadeCurveText(FadeCurve curve) {
    switch (curve) {
        case FadeCurve::Power:
            return QStringLiteral("power");
        case FadeCurve::S:
            return QStringLiteral("s");
        case FadeCurve::Db:
            break;
    }
    return QStringLiteral("db");
}

std::optional<AudibleSpan> smartSpanOf(const std::optional<platform::audio::SongAnalysis>& a,
                                       double durationSeconds, double mixStartSeconds) {
    if (!a || a->silent) return std::nullopt;
    const double start = a->audibleStartSeconds, end = a->audibleEndSeconds;
    // An analysis of another version of the file, or of something else: not to be trusted.
    constexpr double kSlackSeconds = 0.5;
    // Written as a negated condition so that a time that is not a number is refused as well.
    if (!(start >= 0 && end > start && end <= durationSeconds + kSlackSeconds)) return std::nullopt;
    if (end - start <= mixStartSeconds) return std::nullopt;
    // With a duration of 200 s, an end of 200.3 passes the slack and is cut to 200.
    return AudibleSpan{start, std::min(end, durationSeconds)};
}

std::int32_t loudnessOffsetOf(const std::optional<platform::audio::SongAnalysis>& a) {
    if (!a) return 0;
    double db = 0;
    if (a->replayGainTrackDb && std::isfinite(*a->replayGainTrackDb))
        db = *a->replayGainTrackDb;
    else if (std::isfinite(a->loudnessLufs))
        db = kTargetLufs - a->loudnessLufs;
    else
        return 0;
    db = std::clamp(db, -kMaxLoudnessOffsetDb, kMaxLoudnessOffsetDb);
    // The peak cap comes after the clamp and can only lower the offset: +8 dB wanted on a peak of
    // -2 dBFS becomes 3 + 2 = 5 dB, returned as 500.
    if (std::isfinite(a->peakDbfs)) db = std::min(db, kLimiterHeadroomDb - a->peakDbfs);
    return static_cast<std::int32_t>(std::lround(db * 100));
}

}  // namespace player
