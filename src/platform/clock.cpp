/*
 * Reads local time through Qt and counts days from a fixed epoch.
 */
#include "platform/clock.h"

namespace platform {

namespace {
const QDate kEpoch(1899, 12, 30);
}

double SystemClock::secondsSinceMidnight() const {
    return QTime::currentTime().msecsSinceStartOfDay() / 1000.0;
}

int SystemClock::todaySerial() const {
    return static_cast<int>(kEpoch.daysTo(QDate::currentDate()));
}

double dateSerial(const QDateTime& local) {
    // Noon on 1 January 1900 gives 2 + 0.5 = 2.5.
    return static_cast<double>(kEpoch.daysTo(local.date())) +
           local.time().msecsSinceStartOfDay() / 86400000.0;
}

}  // namespace platform
