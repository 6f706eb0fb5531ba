#pragma once
// Wall-clock time as this program reads it.
#include <QDateTime>

namespace platform {

class Clock {
  public:
    virtual ~Clock() = default;
    virtual double secondsSinceMidnight() const = 0;
    // Whole days since 30 December 1899 (the desktop date serial).
    virtual int todaySerial() const = 0;
};

class SystemClock : public Clock {
  public:
    double secondsSinceMidnight() const override;
    int todaySerial() const override;
};

// Date serial of a moment: whole days since 30 December 1899, the time of day as a fraction.
double dateSerial(const QDateTime& local);

}  // namespace platform
