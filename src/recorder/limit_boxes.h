#pragma once
// The recording window's two limit boxes ("Stop recording at ... MB" and "... Min."): how a
// box's text is read, how the two keep each other in step, and when the MB limit is reached.
// 1,048,576 bytes per MB, 176,400 bytes per second of recording.
#include <QString>
#include <array>
#include <cstdint>

namespace recorder {

inline constexpr double kBytesPerMb = 1048576.0;
// The two boxes' indices.
inline constexpr int kMbBox = 0;
inline constexpr int kMinutesBox = 1;

// The number at the start of a text, 0 when there is none (as the limit boxes read it).
double leadingNumber(const QString& text);

// Both boxes after box `index` (kMbBox, kMinutesBox) was edited to `text`: the edited box shows the
// text of its number, the other the whole number of its unit that the edited one stands for.
// A number too large to show makes the edited box "0" and leaves the other as it was.
std::array<QString, 2> syncedLimitBoxes(const std::array<QString, 2>& boxes, int index,
                                        const QString& text);

// The MB limit check: MB x 1,048,576 - MixLength x 176,400 below the bytes written.
bool sizeLimitReached(const QString& mbText, double mixLength, std::int32_t filesize);

}  // namespace recorder
