/*
 * Turns a running count of rendered frames into progress text, timed by a clock that starts at
 * construction. On a terminal, update() redraws one line in place; elsewhere, songStarted() prints
 * a full line for each song. Both take their figures from status(), which also depends on the
 * count of songs started so far. Lasting lines from note() and finish() first go through
 * clearLine(), so they don't land on top of the in-place line.
 */
#include "render/progress.h"

#include <algorithm>
#include <cmath>

namespace render {

namespace {

// A terminal line is redrawn at most this often, so drawing never slows the render.
constexpr qint64 kRedrawMs = 100;

}  // namespace

QString clockText(double seconds) {
    // Rounded before it is split, so a carry reaches the minutes: 59.6 gives 1:00, not 0:60.
    // Negative input shows as 0:00.
    const auto s = static_cast<std::int64_t>(std::max(0.0, std::round(seconds)));
    if (s >= 3600)
        return QStringLiteral("%1:%2:%3")
            .arg(s / 3600)
            .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(s % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

Progress::Progress(std::FILE* out, bool enabled, bool terminal, int sampleRate,
                   double expectedSeconds, int songs)
    : out_(out),
      enabled_(enabled),
      terminal_(terminal),
      rate_(sampleRate),
      expected_(expectedSeconds),
      songs_(songs) {
    clock_.start();
}

// For example, 30 s rendered of an expected 120 in 0.5 s gives 25%, 60x and, from 90 / 60 = 1.5 s,
// "0:02 left".
QString Progress::status(std::int64_t frames, double elapsedSeconds) const {
    const double done = static_cast<double>(frames) / rate_;
    // The estimate leaves out what the mix itself decides (skips, a song shorter than the mix),
    // so the figure stays below 100 until the render has ended.
    const double percent = expected_ > 0 ? std::min(99.0, 100.0 * done / expected_) : 0.0;
    const double speed = elapsedSeconds > 0 ? done / elapsedSeconds : 0.0;
    // The song started last counts as still playing: with three started, two are done.
    const int songsDone = std::max(0, started_ - 1);
    QString text = QStringLiteral("%1%  %2/%3 songs")
                       .arg(static_cast<int>(percent), 2)
                       .arg(songsDone)
                       .arg(songs_);
    // Speed and time left once there is something to measure them on.
    if (done > 0 && elapsedSeconds >= 0.05) {
        text += QStringLiteral("  %1x").arg(static_cast<int>(std::lround(speed)));
        // Past the estimate the time left is dropped, as it would be negative. Speed is above zero
        // here because some audio is done.
        if (expected_ > done)
            text += QStringLiteral("  %1 left").arg(clockText((expected_ - done) / speed));
    }
    return text;
}

// Doesn't flush; callers print and flush right after.
void Progress::clearLine() {
    if (terminal_ && lineShown_) {
        std::fputs("\r\033[K", out_);
        lineShown_ = false;
    }
}

void Progress::songStarted(const CueTrack& track) {
    // Counted before the early returns, since the terminal line and the closing summary need it
    // too.
    ++started_;
    if (!enabled_) return;
    if (terminal_) return;  // the in-place line shows the count
    const double at = static_cast<double>(track.startFrame) / rate_;
    // Title and time go in through one arg() call, so a "%1" inside a title is not taken for a
    // placeholder.
    const QString line = QStringLiteral("%1  song %2 at %3: %4\n")
                             .arg(status(track.startFrame, clock_.elapsed() / 1000.0))
                             .arg(started_)
                             .arg(clockText(at), track.title);
    std::fputs(line.toLocal8Bit().constData(), out_);
    std::fflush(out_);
}

void Progress::update(std::int64_t frames) {
    if (!enabled_ || !terminal_) return;
    const qint64 now = clock_.elapsed();
    if (now - lastDrawMs_ < kRedrawMs) return;
    lastDrawMs_ = now;
    // The erase comes after the text, so a shorter line leaves no tail of the longer one before
    // it.
    const QString line =
        QLatin1String("\r") + status(frames, now / 1000.0) + QLatin1String("\033[K");
    std::fputs(line.toLocal8Bit().constData(), out_);
    std::fflush(out_);
    lineShown_ = true;
}

// Printed even when progress is disabled.
void Progress::note(const QString& line) {
    clearLine();
    std::fputs((line + u'\n').toLocal8Bit().constData(), out_);
    std::fflush(out_);
}

void Progress::finish(std::int64_t frames, const QString& output) {
    if (!enabled_) return;
    clearLine();
    const double seconds = static_cast<double>(frames) / rate_;
    const double elapsed = clock_.elapsed() / 1000.0;
    QString line =
        QStringLiteral("%1: %2 songs, %3").arg(output).arg(started_).arg(clockText(seconds));
    if (elapsed > 0)
        line += QStringLiteral(", rendered at %1x real time")
                    .arg(static_cast<int>(std::lround(seconds / elapsed)));
    std::fputs((line + u'\n').toLocal8Bit().constData(), out_);
    std::fflush(out_);
}

}  // namespace render
