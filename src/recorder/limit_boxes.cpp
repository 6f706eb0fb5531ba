/*
 * Reads numbers out of the limit boxes' free text, converts between megabytes and minutes at the
 * capture's byte rate, and tests a recording's size against the megabyte box. Both the conversion
 * and the test go through leadingNumber, so text without a number counts as 0.
 */
#include "recorder/limit_boxes.h"

#include <cmath>

#include "recorder/capture_recorder.h"

namespace recorder {

namespace {

constexpr double kBytesPerSecond = kCaptureBytesPerSecond;
constexpr double kLargestLimit = 9007199254740992.0;  // 2^53: beyond it the box reads "0"

// The text of a number as the limit boxes show it: "700", "7.5".
QString numberText(double v) {
    if (v == 0) return QStringLiteral("0");
    return QString::number(v, 'g', 15);
}

}  // namespace

double leadingNumber(const QString& text) {
    const QString t = text.trimmed();
    qsizetype i = 0;
    QString digits;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) digits += t[i++];
    bool any = false;
    while (i < t.size() && t[i].isDigit()) digits += t[i++], any = true;
    if (i < t.size() && t[i] == u'.') {
        digits += t[i++];
        while (i < t.size() && t[i].isDigit()) digits += t[i++], any = true;
    }
    if (!any) return 0;
    // An exponent counts only when it has digits: "5e3" is 5000, while "5e" and "5e+" are 5.
    if (i + 1 < t.size() && (t[i] == u'e' || t[i] == u'E')) {
        qsizetype j = i + 1;
        QString exp = QStringLiteral("e");
        if (j < t.size() && (t[j] == u'+' || t[j] == u'-')) exp += t[j++];
        bool expDigits = false;
        while (j < t.size() && t[j].isDigit()) exp += t[j++], expDigits = true;
        if (expDigits) digits += exp;
    }
    bool ok = false;
    const double v = digits.toDouble(&ok);
    return ok ? v : 0;
}

std::array<QString, 2> syncedLimitBoxes(const std::array<QString, 2>& boxes, int index,
                                        const QString& text) {
    std::array<QString, 2> out = boxes;
    const double v = leadingNumber(text);
    // Rounding down means the boxes do not convert back exactly: 700 MB gives 69 minutes, but 69
    // minutes gives 696 MB.
    const double other = index == kMbBox ? std::floor(v * kBytesPerMb / kBytesPerSecond / 60.0)
                                         : std::floor(v * kBytesPerSecond * 60.0 / kBytesPerMb);
    if (!std::isfinite(v) || std::fabs(v) > kLargestLimit || std::fabs(other) > kLargestLimit) {
        out[index] = QStringLiteral("0");
        return out;
    }
    out[index] = numberText(v);
    out[1 - index] = numberText(other);
    return out;
}

bool sizeLimitReached(const QString& mbText, double mixLength, std::int32_t filesize) {
    const double mb = leadingNumber(mbText);
    // Zero or less means no limit. With 1 MB and a mixLength of 3, the limit is 1,048,576 -
    // 529,200 = 519,376 bytes, and it is reached from 519,377 on.
    return mb > 0 && mb * kBytesPerMb - mixLength * kBytesPerSecond < filesize;
}

}  // namespace recorder
