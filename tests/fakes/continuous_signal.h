#pragma once
// A continuous recording for the tests that cut it into tracks: a slow chirp (100 Hz to 1.6 kHz
// over the whole) under a steady 440 Hz tone, and the encoders run on the cuts.
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <cmath>

namespace fakes {

// Sample `i` of a recording `total` frames long at `rate`.
inline double signalAt(int i, int rate, int total) {
    const double t = double(i) / rate, length = double(total) / rate;
    const double f0 = 100, f1 = 1600;
    const double chirp = 2 * M_PI * (f0 * t + (f1 - f0) * t * t / (2 * length));
    return 0.3 * std::sin(2 * M_PI * 440 * t) + 0.2 * std::sin(chirp);
}

// False when the tool is missing or fails.
inline bool runTool(const QString& tool, const QStringList& args) {
    const QString exe = QStandardPaths::findExecutable(tool);
    if (exe.isEmpty()) return false;
    QProcess p;
    p.start(exe, args);
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

}  // namespace fakes
