#include "render/cue_sheet.h"

namespace render {

namespace {

// Cue sheets have no escape for '"'; a title keeps its look with the typographic one.
QString quoted(QString text) {
    text.replace(u'"', QChar(0x201D));
    text.replace(u'\n', u' ');
    text.replace(u'\r', u' ');
    return u'"' + text + u'"';
}

// The track's TITLE and, when its song names one, PERFORMER.
QString trackNames(const CueTrack& t) {
    QString lines = QStringLiteral("    TITLE %1\n").arg(quoted(t.title));
    if (!t.performer.isEmpty())
        lines += QStringLiteral("    PERFORMER %1\n").arg(quoted(t.performer));
    return lines;
}

}  // namespace

QString cueTime(std::int64_t sampleFrame, int sampleRate) {
    const std::int64_t cdFrames = sampleFrame * 75 / sampleRate;
    return QStringLiteral("%1:%2:%3")
        .arg(cdFrames / (75 * 60), 2, 10, QLatin1Char('0'))
        .arg(cdFrames / 75 % 60, 2, 10, QLatin1Char('0'))
        .arg(cdFrames % 75, 2, 10, QLatin1Char('0'));
}

std::vector<CueTrack> tracksWithin(std::vector<CueTrack> tracks, std::int64_t frames) {
    std::erase_if(tracks, [frames](const CueTrack& t) { return t.startFrame >= frames; });
    return tracks;
}

QString cueSheet(const QString& audioFileName, int sampleRate,
                 const std::vector<CueTrack>& tracks) {
    QString out;
    out += QStringLiteral("REM COMMENT \"sonodrive-render\"\n");
    out += QStringLiteral("REM SAMPLE_RATE %1\n").arg(sampleRate);
    // WAVE is the type players expect for any file of PCM samples, FLAC included.
    out += QStringLiteral("FILE %1 WAVE\n").arg(quoted(audioFileName));
    int n = 0;
    for (const CueTrack& t : tracks) {
        out += QStringLiteral("  TRACK %1 AUDIO\n").arg(++n, 2, 10, QLatin1Char('0'));
        out += trackNames(t);
        out += QStringLiteral("    REM FILE %1\n").arg(quoted(t.file));
        out += QStringLiteral("    REM SAMPLE %1\n").arg(t.startFrame);
        out += QStringLiteral("    INDEX 01 %1\n").arg(cueTime(t.startFrame, sampleRate));
    }
    return out;
}

}  // namespace render
