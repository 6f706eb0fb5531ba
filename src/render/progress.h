#pragma once
// Progress of a render on standard error: percent, songs done, speed against real time and the
// time left. Redrawn in place on a terminal; one line per song otherwise (a log, a pipe).
#include <QElapsedTimer>
#include <QString>
#include <cstdint>
#include <cstdio>

#include "render/cue_sheet.h"

namespace render {

class Progress {
  public:
    // `expectedSeconds`: the mix's estimated length (0: unknown); `songs`: entries in the list.
    Progress(std::FILE* out, bool enabled, bool terminal, int sampleRate, double expectedSeconds,
             int songs);

    void songStarted(const CueTrack& track);
    void update(std::int64_t frames);
    // A line that must be seen whatever --quiet says (an error, a skipped file).
    void note(const QString& line);
    // The closing line.
    void finish(std::int64_t frames, const QString& output);

    // "42%  3/12 songs  512x  0:07 left", for `frames` rendered after `elapsedSeconds`.
    QString status(std::int64_t frames, double elapsedSeconds) const;

  private:
    void clearLine();

    std::FILE* out_;
    bool enabled_, terminal_;
    int rate_;
    double expected_;
    int songs_;
    int started_ = 0;
    bool lineShown_ = false;
    qint64 lastDrawMs_ = -1000;
    QElapsedTimer clock_;
};

// "m:ss" or "h:mm:ss".
QString clockText(double seconds);

}  // namespace render
