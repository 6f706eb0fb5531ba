/*
 * Converts setting values to text and back. The numeric readers build on readNumber, which trims
 * the text and refuses what is not a finite number; each then applies its own rounding and range
 * check. Text that does not convert yields nullopt rather than a default value.
 */
#include "platform/settings_values.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "platform/rounding.h"

namespace platform {

QString writeBoolean(bool v) {
    return v ? QStringLiteral("True") : QStringLiteral("False");
}

QString writeWholeNumber(long v) {
    return QString::number(v);
}

QString writeDecimal(float v) {
    // Shortest text that reads back as the same single.
    char buf[64];
    // to_chars writes no terminating zero, so the length comes from the returned end pointer.
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    return QString::fromLatin1(buf, res.ptr - buf);
}

// Rounds down before writing, so -2.5 becomes "-3".
QString writeColourIndex(double v) {
    const double f = std::floor(v);
    // Beyond a 64-bit whole number the cast would be undefined; such a value is written as is.
    if (std::isfinite(f) && std::fabs(f) < 9.0e18)
        return QString::number(static_cast<long long>(f));
    return QString::number(f, 'f', 0);
}

std::optional<double> readNumber(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    bool ok = false;
    const double d = t.toDouble(&ok);  // C locale: "." is the decimal separator
    if (!ok || !std::isfinite(d)) return std::nullopt;
    return d;
}

std::optional<bool> readBoolean(const QString& text) {
    const QString t = text.trimmed();
    if (t.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0) return true;
    if (t.compare(QStringLiteral("False"), Qt::CaseInsensitive) == 0) return false;
    if (auto d = readNumber(t)) return *d != 0.0;
    return std::nullopt;
}

std::optional<std::int16_t> readWholeNumber(const QString& text) {
    auto d = readNumber(text);
    if (!d) return std::nullopt;
    // Rounded before the range check: 32767.4 is kept as 32767, while 32767.5 becomes 32768 and is
    // refused.
    const double r = roundHalfEven(*d);
    if (r < std::numeric_limits<std::int16_t>::min() ||
        r > std::numeric_limits<std::int16_t>::max())
        return std::nullopt;
    return static_cast<std::int16_t>(r);
}

std::optional<float> readDecimal(const QString& text) {
    auto d = readNumber(text);
    // Checked before the cast, because converting a double beyond the float range is undefined.
    if (!d || std::fabs(*d) > std::numeric_limits<float>::max()) return std::nullopt;
    return static_cast<float>(*d);
}

std::optional<double> readColourIndex(const QString& text) {
    auto d = readNumber(text);
    if (!d) return std::nullopt;
    return std::floor(*d);
}

}  // namespace platform
