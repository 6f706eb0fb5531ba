#pragma once
// Every stored setting, declared once: the file (the INI application name), the section, the key,
// the text read when the key is absent, the bounds a value is kept in, and how the value is
// written and read back. Start-up, the settings dialog, the close, the recorder, the sound system
// and the render all read and write through these.
#include <QLatin1StringView>
#include <QString>
#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "platform/settings_store.h"

namespace platform::settings {

// The three files, as users' folders hold them, and their sections.
inline constexpr QLatin1StringView kOwnFile{"Blendwave"};
inline constexpr QLatin1StringView kPathFile{"Sonodrive"};
inline constexpr QLatin1StringView kMainFile{"Microsoft Visual Basic AddIns"};
inline constexpr QLatin1StringView kSettingSection{"Setting"};
inline constexpr QLatin1StringView kPathSection{"Path"};

struct Bounds {
    double min = -std::numeric_limits<double>::infinity();
    double max = std::numeric_limits<double>::infinity();
    double clamp(double v) const { return std::clamp(v, min, max); }
};

// One stored value of type T. `parse` gives nullopt for a text that does not convert; the
// caller then keeps what it had.
template <class T>
struct Setting {
    QLatin1StringView file, section, key;
    QLatin1StringView absent;  // read when the key is absent; empty for those given by the caller
    std::optional<T> (*parse)(const QString&);
    QString (*format)(T);
    Bounds bounds = {};
};

std::optional<QString> parseText(const QString& text);
std::optional<double> parseNumber(const QString& text);
std::optional<bool> parseBoolean(const QString& text);
std::optional<double> parseColourIndex(const QString& text);
std::optional<std::int16_t> parseWholeNumber(const QString& text);
QString formatText(QString text);
QString formatDecimal(double v);  // as the single it is kept in
QString formatBoolean(bool v);    // "True" / "False"
QString formatDigit(bool on);     // "1" / "0", as the marking box stores its state
QString formatColourIndex(double v);
QString formatWholeNumber(std::int16_t v);

// A file and its section.
struct Place {
    QLatin1StringView file, section;
};
inline constexpr Place kMain{kMainFile, kSettingSection};
inline constexpr Place kPath{kPathFile, kPathSection};
inline constexpr Place kOwn{kOwnFile, kSettingSection};

constexpr Setting<QString> text(Place p, const char* key, const char* absent = "") {
    return {p.file,    p.section, QLatin1StringView(key), QLatin1StringView(absent),
            parseText, formatText};
}
constexpr Setting<bool> flag(Place p, const char* key, const char* absent,
                             QString (*format)(bool) = formatBoolean) {
    return {p.file,       p.section, QLatin1StringView(key), QLatin1StringView(absent),
            parseBoolean, format};
}
constexpr Setting<double> seconds(Place p, const char* key, const char* absent, Bounds b) {
    return {
        p.file,        p.section, QLatin1StringView(key), QLatin1StringView(absent), parseNumber,
        formatDecimal, b};
}
constexpr Setting<std::int16_t> wholeNumber(Place p, const char* key, const char* absent) {
    return {p.file,           p.section,        QLatin1StringView(key), QLatin1StringView(absent),
            parseWholeNumber, formatWholeNumber};
}

// The mix timing before the stored values are read, and when they do not convert.
inline constexpr double kBuiltInMixStart = 10;
inline constexpr double kBuiltInMixLength = 3;

// ---- "Microsoft Visual Basic AddIns", section "Setting" ----
inline constexpr auto kMixStart = seconds(kMain, "fadem", "10", {0, 60});
inline constexpr auto kMixLength = seconds(kMain, "fadelen", "5", {0, 30});  // and <= the start
inline constexpr auto kShowElapsed = flag(kMain, "ti", "0");
// -1 when absent: a first start.
inline constexpr Setting<double> kTimeColour{
    kMain.file,       kMain.section,    QLatin1StringView("color"), QLatin1StringView("-1"),
    parseColourIndex, formatColourIndex};
inline constexpr auto kLoop = flag(kMain, "lo", "0");
inline constexpr auto kPlayMode = text(kMain, "setting", "3");  // player::storedText

// ---- "Sonodrive", section "Path" ----
// The folder last listed; absent: the current directory, which the caller gives.
inline constexpr auto kFolder = text(kPath, "path");
inline constexpr auto kPlaylist = text(kPath, "plname");

// ---- "Blendwave", section "Setting" ----
// The fast keys F1..F10: key0..key9, each absent as its digit.
inline constexpr std::array<Setting<QString>, 10> kFastKeys{
    text(kOwn, "key0", "0"), text(kOwn, "key1", "1"), text(kOwn, "key2", "2"),
    text(kOwn, "key3", "3"), text(kOwn, "key4", "4"), text(kOwn, "key5", "5"),
    text(kOwn, "key6", "6"), text(kOwn, "key7", "7"), text(kOwn, "key8", "8"),
    text(kOwn, "key9", "9")};
inline constexpr auto kRecentAfterCount = wholeNumber(kOwn, "frmaant", "5");
inline constexpr auto kRecentMaxAgeDays = wholeNumber(kOwn, "frmday", "30");
inline constexpr auto kRecentRuleEnabled = flag(kOwn, "enabl", "0");
inline constexpr auto kMarkForDeletion = flag(kOwn, "mark_for_deletion", "0", formatDigit);
inline constexpr auto kSmartMix = flag(kOwn, "smartmix", "False");
inline constexpr auto kFadeCurve = text(kOwn, "curve", "db");  // player::fadeCurveText
inline constexpr auto kLoudnessMatch = flag(kOwn, "loudness", "False");
inline constexpr auto kBeatMix = flag(kOwn, "beatmix", "False");
inline constexpr auto kGapless = flag(kOwn, "gapless", "False");
// A desktop notification on each song change.
inline constexpr auto kNotify = flag(kOwn, "notify", "False");
// Absent: today's formats, which the caller gives (library::kDefaultListerPattern).
inline constexpr auto kListerPattern = text(kOwn, "pattern");
inline constexpr auto kVolumeAdjust = flag(kOwn, "adjust", "0");  // the recorder's
// The sound system's: a SoundFont for MIDI files, and the capture device; absent: none.
inline constexpr auto kSoundfont = text(kOwn, "soundfont");
inline constexpr auto kCaptureDevice = text(kOwn, "capturedevice");

// ---- reading and writing ----

// The stored text, or the setting's absent text.
template <class T>
QString readText(const SettingsStore& store, const Setting<T>& s) {
    return store.get(s.file, s.section, s.key, s.absent);
}
// The stored text, or `absent`.
template <class T>
QString readText(const SettingsStore& store, const Setting<T>& s, const QString& absent) {
    return store.get(s.file, s.section, s.key, absent);
}
// The stored value; nullopt when its text does not convert.
template <class T>
std::optional<T> read(const SettingsStore& store, const Setting<T>& s) {
    return s.parse(readText(store, s));
}
// A text setting's stored text, or its absent text (`absent` when given).
inline QString read(const SettingsStore& store, const Setting<QString>& s) {
    return readText(store, s);
}
inline QString read(const SettingsStore& store, const Setting<QString>& s, const QString& absent) {
    return readText(store, s, absent);
}
// Stores the value in the setting's text form. Throws SettingsError when it cannot be kept.
template <class T>
void write(SettingsStore& store, const Setting<T>& s, const T& value) {
    store.save(s.file, s.section, s.key, s.format(value));
}

// The mix timing within its bounds: each out-of-range value takes its nearest bound, the start
// first, then the length, which is at most the start.
struct MixTiming {
    float start, length;
};
inline MixTiming boundedMix(double start, double length) {
    MixTiming m;
    m.start = static_cast<float>(kMixStart.bounds.clamp(start));
    m.length = static_cast<float>(std::clamp(length, kMixLength.bounds.min,
                                             std::min(kMixLength.bounds.max, double{m.start})));
    return m;
}

// File, section and key of every setting above, for the checks that each is declared once.
struct Name {
    QLatin1StringView file, section, key;
};
std::vector<Name> allNames();

}  // namespace platform::settings
