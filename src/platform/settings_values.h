#pragma once
// The value forms of the settings store: how each kind of value is written and read back.
// A reader returns nullopt when the text does not convert; callers then keep their value.
#include <QString>
#include <cstdint>
#include <optional>

namespace platform {

QString writeBoolean(bool v);        // "True" / "False"
QString writeWholeNumber(long v);    // decimal digits, "-" when negative
QString writeDecimal(float v);       // shortest text of the single, "10", "2.5"
QString writeColourIndex(double v);  // decimal digits of the whole number

// "True", "False", or a number (0 false, anything else true); case-insensitive, spaces allowed.
std::optional<bool> readBoolean(const QString& text);
// To a 16-bit signed number; a fraction rounds halves to even. Out of range: nullopt.
std::optional<std::int16_t> readWholeNumber(const QString& text);
// To a single-precision number.
std::optional<float> readDecimal(const QString& text);
// To a double, rounded down.
std::optional<double> readColourIndex(const QString& text);
// A plain number as the platform reads one: leading/trailing spaces and a fraction allowed.
std::optional<double> readNumber(const QString& text);

}  // namespace platform
