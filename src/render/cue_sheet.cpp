#include "render/cue_sheet.h"

namespace render {

namespace {

// Cue sheets have no escape for '"'; a title keeps its look with the typographic one. A line
// break or another control character would end or break the line: a space stands in. A lone
// surrogate (from a name that was not UTF-8) has no UTF-8 form: U+FFFD stands in.
QString quoted(QString text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'"') {
            text[i] = QChar(0x201D);
        } else if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
                   c == QChar::ParagraphSeparator) {
            text[i] = u' ';
        } else if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
        } else if (c.isSurrogate()) {
            text[i] = QChar::ReplacementCharacter;
        }
    }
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
