#pragma once
// What the test sound server's null sink played, read back from its monitor with parec, and
// the onset of a tone in it.
#include <signal.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QThread>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <vector>

namespace audiotest {

inline bool haveSoundServer() {
    return std::getenv("BLENDWAVE_TEST_SOUND_SERVER") != nullptr;
}

inline constexpr double kPi = 3.14159265358979323846;

// Amplitude of the `hz` component of mono samples [from, to) at `rate`.
inline double amplitudeAt(const std::vector<double>& x, std::size_t from, std::size_t to, double hz,
                          int rate) {
    double re = 0, im = 0;
    for (std::size_t n = from; n < to; ++n) {
        re += x[n] * std::cos(2 * kPi * hz * n / rate);
        im -= x[n] * std::sin(2 * kPi * hz * n / rate);
    }
    return 2 * std::hypot(re, im) / double(to - from);
}

inline std::size_t firstSound(const std::vector<double>& x, double threshold) {
    for (std::size_t i = 0; i < x.size(); ++i)
        if (std::fabs(x[i]) > threshold) return i;
    return x.size();
}

// Starts parec on the null sink's monitor: raw 16-bit samples, `channels` at `rate`.
inline bool startParec(QProcess& parec, int channels, int rate) {
    parec.start("parec", {"--latency-msec=20", "--format=s16le",
                          QStringLiteral("--channels=%1").arg(channels),
                          QStringLiteral("--rate=%1").arg(rate), "--raw", "-d", "out.monitor"});
    return parec.waitForStarted(5000);
}

// Stops parec; SIGINT makes it flush what it holds.
inline void stopParec(QProcess& parec, int waitMs) {
    ::kill(static_cast<pid_t>(parec.processId()), SIGINT);
    parec.waitForFinished(waitMs);
}

// parec on the null sink's monitor, mono 16-bit at `rate`, into a file.
class MonitorRecording {
  public:
    explicit MonitorRecording(const QString& file, int rate = 8000) : file_(file), rate_(rate) {
        proc_.setStandardOutputFile(file);
        started_ = startParec(proc_, 1, rate);
    }
    bool started() const { return started_; }
    // Waits until parec writes what it hears (the sink's silence at least), so that nothing
    // played from now on is missed however long parec took to connect.
    bool waitUntilListening(int ms = 10000) const {
        QElapsedTimer t;
        t.start();
        while (QFileInfo(file_).size() < 2 * rate_ / 50 && t.elapsed() < ms) QThread::msleep(5);
        return QFileInfo(file_).size() >= 2 * rate_ / 50;
    }
    int rate() const { return rate_; }
    // Stops parec and returns the samples in [-1, 1).
    std::vector<double> finish() {
        stopParec(proc_, 5000);
        QFile f(file_);
        std::vector<double> out;
        if (!f.open(QIODevice::ReadOnly)) return out;
        const QByteArray b = f.readAll();
        for (int i = 0; i + 1 < b.size(); i += 2)
            out.push_back(static_cast<std::int16_t>((static_cast<std::uint8_t>(b[i])) |
                                                    (static_cast<std::uint8_t>(b[i + 1]) << 8)) /
                          32768.0);
        return out;
    }

  private:
    QString file_;
    int rate_;
    QProcess proc_;
    bool started_ = false;
};

// parec on the null sink's monitor into memory, 16-bit at `rate` with `channels`, read while the
// test runs: for a test that acts on the program between listening.
class MonitorStream {
  public:
    MonitorStream(int channels, int rate) : started_(startParec(proc_, channels, rate)) {}
    bool started() const { return started_; }
    // Waits until parec delivers what it hears (the sink's silence at least), so that nothing
    // played from now on is missed however long parec took to connect; keeps nothing.
    bool waitUntilListening(int ms = 10000) {
        QElapsedTimer t;
        t.start();
        while (heard_.isEmpty() && t.elapsed() < ms) drain(20);
        const bool listening = !heard_.isEmpty();
        clear();
        return listening;
    }
    // Listens for `ms` milliseconds (0: takes what has arrived), keeping what is heard.
    void drain(int ms) {
        QElapsedTimer t;
        t.start();
        do {
            if (ms > 0) proc_.waitForReadyRead(20);
            heard_ += proc_.readAllStandardOutput();
        } while (t.elapsed() < ms);
    }
    void clear() { heard_.clear(); }
    // Listens for `ms` milliseconds and forgets what was heard: the quiet before a start.
    void skip(int ms) {
        drain(ms);
        clear();
    }
    const QByteArray& heard() const { return heard_; }
    // Stops parec and returns everything heard.
    const QByteArray& finish() {
        stopParec(proc_, 2000);
        heard_ += proc_.readAllStandardOutput();
        return heard_;
    }

  private:
    QProcess proc_;
    QByteArray heard_;
    bool started_ = false;
};

// The first sample at or after `from` where the tone at `hz` (a multiple of 100 Hz) reaches half
// of `amplitude`, measured over the 10 ms before it. Tones at other multiples of 100 Hz do not
// count: over 10 ms they are orthogonal to it. The same fixed lag after every onset, so the
// differences between onsets are exact to a sample. x.size() when it never does.
inline std::size_t toneOnset(const std::vector<double>& x, int rate, double hz, double amplitude,
                             std::size_t from = 0) {
    const std::size_t window = static_cast<std::size_t>(rate / 100);
    const double w = 2 * std::numbers::pi * hz / rate;
    std::complex<double> sum = 0;
    std::vector<std::complex<double>> terms(x.size());
    for (std::size_t n = from; n < x.size(); ++n) {
        terms[n] = x[n] * std::polar(1.0, -w * double(n));
        sum += terms[n];
        if (n >= from + window) sum -= terms[n - window];
        if (n >= from + window && 2 * std::abs(sum) / double(window) >= amplitude / 2) return n;
    }
    return x.size();
}

}  // namespace audiotest
