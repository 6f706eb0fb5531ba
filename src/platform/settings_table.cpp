/*
 * Gives the settings table the functions its entries point to: a parse that yields nullopt for
 * text that does not convert, and a format that makes the text to store. Most forward to the
 * readers and writers of settings_values.h, so read() and write() in the header need no case per
 * type.
 */
#include "platform/settings_table.h"

#include "platform/settings_values.h"

namespace platform::settings {

// Any text converts, an empty one included, so this never gives nullopt.
std::optional<QString> parseText(const QString& text) {
    return text;
}

QString formatText(QString text) {
    return text;
}

// flag() pairs this with parseBoolean, which therefore has to keep reading "1" and "0".
QString formatDigit(bool on) {
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

std::optional<double> parseNumber(const QString& text) {
    return readNumber(text);
}

std::optional<bool> parseBoolean(const QString& text) {
    return readBoolean(text);
}

std::optional<double> parseColourIndex(const QString& text) {
    return readColourIndex(text);
}

QString formatDecimal(double v) {
    return writeDecimal(static_cast<float>(v));
}

QString formatBoolean(bool v) {
    return writeBoolean(v);
}

QString formatColourIndex(double v) {
    return writeColourIndex(v);
}

std::optional<std::int16_t> parseWholeNumber(const QString& text) {
    return readWholeNumber(text);
}

QString formatWholeNumber(std::int16_t v) {
    return writeWholeNumber(v);
}

std::vector<Name> allNames() {
    std::vector<Name> names;
    // Generic because the settings differ in T; the copied views point at string literals, so they
    // outlive the table.
    auto add = [&names](const auto& s) { names.push_back({s.file, s.section, s.key}); };
    add(kMixStart);
    add(kMixLength);
    add(kShowElapsed);
    add(kTimeColour);
    add(kLoop);
    add(kPlayMode);
    add(kFolder);
    add(kPlaylist);
    // Adds ten names, key0 to key9.
    for (const auto& k : kFastKeys) add(k);
    add(kRecentAfterCount);
    add(kRecentMaxAgeDays);
    add(kRecentRuleEnabled);
    add(kMarkForDeletion);
    add(kSmartMix);
    add(kFadeCurve);
    add(kLoudnessMatch);
    add(kBeatMix);
    add(kGapless);
    add(kNotify);
    add(kListerPattern);
    add(kVolumeAdjust);
    add(kSoundfont);
    add(kCaptureDevice);
    return names;
}

}  // namespace platform::settings
