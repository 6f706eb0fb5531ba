// The settings table: every key in its file and section, the text written, the defaults read
// when a key is absent, and the bounds the mix timing is kept in.
#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "platform/settings_table.h"
#include "tests/fakes/fake_settings_store.h"

namespace {

namespace settings = platform::settings;
using fakes::FakeSettingsStore;

// Writes one setting into an empty fake store, checks the single save it caused, then reads it
// back from the same store. Comparing with a filled optional also proves that the text converted.
// T is deduced from both the setting and the value, so a call must pass the exact type, such as
// std::int16_t{12} for a 16-bit count.
template <class T>
void expectRoundTrip(const settings::Setting<T>& s, const T& value, const QString& text) {
    SCOPED_TRACE(s.key.data());
    FakeSettingsStore store;
    settings::write(store, s, value);
    ASSERT_EQ(store.saved.size(), 1u);
    EXPECT_EQ(store.saved[0].application, QString(s.file));
    EXPECT_EQ(store.saved[0].section, QString(s.section));
    EXPECT_EQ(store.saved[0].key, QString(s.key));
    EXPECT_EQ(store.saved[0].value, text);
    EXPECT_EQ(settings::read(store, s), std::optional<T>(value));
}

// Text settings need no expected text, as the value is stored as it stands, and reading gives a
// plain QString since there is no conversion to fail. The missing third argument selects this
// overload.
void expectRoundTrip(const settings::Setting<QString>& s, const QString& value) {
    SCOPED_TRACE(s.key.data());
    FakeSettingsStore store;
    settings::write(store, s, value);
    ASSERT_EQ(store.saved.size(), 1u);
    EXPECT_EQ(store.saved[0].value, value);
    EXPECT_EQ(settings::read(store, s), value);
}

TEST(SettingsTable, EveryKeyIsDeclaredOnceInItsFileAndSection) {
    const std::set<std::tuple<QString, QString>> places{
        {"Blendwave", "Setting"},
        {"Sonodrive", "Path"},
        {"Microsoft Visual Basic AddIns", "Setting"}};
    std::set<std::tuple<QString, QString, QString>> seen;
    for (const auto& n : settings::allNames()) {
        EXPECT_TRUE(places.count({n.file, n.section})) << n.key.data();
        // insert reports false for a triple already seen, so a key declared twice in the same file
        // and section fails by name.
        EXPECT_TRUE(seen.insert({n.file, n.section, n.key}).second) << n.key.data();
    }
    // The 32 is 6 keys in the Visual Basic file, 2 in Sonodrive and 24 in Blendwave.
    EXPECT_EQ(seen.size(), 32u);
}

TEST(SettingsTable, KeysAndFiles) {
    const QString main = "Microsoft Visual Basic AddIns", own = "Blendwave", path = "Sonodrive";
    // Compared as a list, so the order of allNames counts as well as its content. A new setting
    // needs an entry here at its place, and the count in the test above raised by one.
    const std::vector<std::pair<QString, QString>> expected{
        {main, "fadem"},    {main, "fadelen"},
        {main, "ti"},       {main, "color"},
        {main, "lo"},       {main, "setting"},
        {path, "path"},     {path, "plname"},
        {own, "key0"},      {own, "key1"},
        {own, "key2"},      {own, "key3"},
        {own, "key4"},      {own, "key5"},
        {own, "key6"},      {own, "key7"},
        {own, "key8"},      {own, "key9"},
        {own, "frmaant"},   {own, "frmday"},
        {own, "enabl"},     {own, "mark_for_deletion"},
        {own, "smartmix"},  {own, "curve"},
        {own, "loudness"},  {own, "beatmix"},
        {own, "gapless"},   {own, "notify"},
        {own, "pattern"},   {own, "adjust"},
        {own, "soundfont"}, {own, "capturedevice"}};
    std::vector<std::pair<QString, QString>> names;
    for (const auto& n : settings::allNames()) {
        names.push_back({n.file, n.key});
        EXPECT_EQ(QString(n.section), QString(n.file) == path ? "Path" : "Setting");
    }
    EXPECT_EQ(names, expected);
}

TEST(SettingsTable, EveryKeyRoundTripsInItsTextForm) {
    expectRoundTrip(settings::kMixStart, 10.0, "10");
    expectRoundTrip(settings::kMixLength, 2.5, "2.5");
    expectRoundTrip(settings::kShowElapsed, true, "True");
    expectRoundTrip(settings::kShowElapsed, false, "False");
    expectRoundTrip(settings::kTimeColour, 7.0, "7");
    expectRoundTrip(settings::kLoop, true, "True");
    expectRoundTrip(settings::kPlayMode, QString("2"));
    expectRoundTrip(settings::kFolder, QString("/home/u/Music"));
    expectRoundTrip(settings::kPlaylist, QString("/home/u/p.m3u"));
    for (const auto& k : settings::kFastKeys) expectRoundTrip(k, QString("Abba"));
    expectRoundTrip(settings::kRecentAfterCount, std::int16_t{12}, "12");
    expectRoundTrip(settings::kRecentMaxAgeDays, std::int16_t{-3}, "-3");
    expectRoundTrip(settings::kRecentRuleEnabled, true, "True");
    // This boolean is written as 1 or 0 where the others use True or False, so the text form
    // belongs to the setting and not to the C++ type.
    expectRoundTrip(settings::kMarkForDeletion, true, "1");
    expectRoundTrip(settings::kMarkForDeletion, false, "0");
    expectRoundTrip(settings::kSmartMix, false, "False");
    expectRoundTrip(settings::kFadeCurve, QString("power"));
    expectRoundTrip(settings::kLoudnessMatch, true, "True");
    expectRoundTrip(settings::kBeatMix, true, "True");
    expectRoundTrip(settings::kGapless, true, "True");
    expectRoundTrip(settings::kNotify, true, "True");
    expectRoundTrip(settings::kListerPattern, QString("*.wav"));
    expectRoundTrip(settings::kVolumeAdjust, true, "True");
    expectRoundTrip(settings::kSoundfont, QString("/usr/share/sounds/sf2/gm.sf2"));
    expectRoundTrip(settings::kCaptureDevice, QString("monitor"));
}

TEST(SettingsTable, DefaultsWhenAbsent) {
    const FakeSettingsStore empty;
    EXPECT_EQ(settings::read(empty, settings::kMixStart), 10.0);
    EXPECT_EQ(settings::read(empty, settings::kMixLength), 5.0);
    EXPECT_EQ(settings::read(empty, settings::kShowElapsed), false);
    EXPECT_EQ(settings::read(empty, settings::kTimeColour), -1.0);
    EXPECT_EQ(settings::read(empty, settings::kLoop), false);
    EXPECT_EQ(settings::read(empty, settings::kPlayMode), "3");
    // The default comes from the caller as a third argument, here and for kListerPattern; the
    // other settings are read without one.
    EXPECT_EQ(settings::read(empty, settings::kFolder, "/cwd"), "/cwd");
    EXPECT_EQ(settings::read(empty, settings::kPlaylist), "");
    // Fast key i defaults to its own digit, so key0 reads 0 and key9 reads 9.
    for (std::size_t i = 0; i < settings::kFastKeys.size(); ++i)
        EXPECT_EQ(settings::read(empty, settings::kFastKeys[i]), QString::number(i));
    EXPECT_EQ(settings::read(empty, settings::kRecentAfterCount), std::int16_t{5});
    EXPECT_EQ(settings::read(empty, settings::kRecentMaxAgeDays), std::int16_t{30});
    EXPECT_EQ(settings::read(empty, settings::kRecentRuleEnabled), false);
    EXPECT_EQ(settings::read(empty, settings::kMarkForDeletion), false);
    EXPECT_EQ(settings::read(empty, settings::kSmartMix), false);
    EXPECT_EQ(settings::read(empty, settings::kFadeCurve), "db");
    EXPECT_EQ(settings::read(empty, settings::kLoudnessMatch), false);
    EXPECT_EQ(settings::read(empty, settings::kBeatMix), false);
    EXPECT_EQ(settings::read(empty, settings::kGapless), false);
    EXPECT_EQ(settings::read(empty, settings::kNotify), false);
    EXPECT_EQ(settings::read(empty, settings::kListerPattern, "*.mp3"), "*.mp3");
    EXPECT_EQ(settings::read(empty, settings::kVolumeAdjust), false);
    EXPECT_EQ(settings::read(empty, settings::kSoundfont), "");
    EXPECT_EQ(settings::read(empty, settings::kCaptureDevice), "");
    EXPECT_EQ(settings::kBuiltInMixStart, 10);
    // The built-in length of 3 differs from the 5 that an absent kMixLength reads as, so the two
    // constants cannot stand in for each other; the starts agree at 10.
    EXPECT_EQ(settings::kBuiltInMixLength, 3);
}

// Text that is present but unreadable gives nullopt, not the default of an absent key, so callers
// can tell the two cases apart. The bad text is put straight into the store's values, because
// write takes typed values and could not produce it.
TEST(SettingsTable, TextThatDoesNotConvertReadsAsNothing) {
    FakeSettingsStore store;
    for (const auto* s : {&settings::kMixStart, &settings::kMixLength, &settings::kTimeColour})
        store.values[{s->file, s->section, s->key}] = "ten";
    for (const auto* s : {&settings::kShowElapsed, &settings::kLoop, &settings::kSmartMix})
        store.values[{s->file, s->section, s->key}] = "maybe";
    // Over the 32767 that a signed 16-bit integer can hold, so it must be refused and not wrapped
    // to -25536.
    store.values[{"Blendwave", "Setting", "frmaant"}] = "40000";
    EXPECT_EQ(settings::read(store, settings::kMixStart), std::nullopt);
    EXPECT_EQ(settings::read(store, settings::kMixLength), std::nullopt);
    EXPECT_EQ(settings::read(store, settings::kTimeColour), std::nullopt);
    EXPECT_EQ(settings::read(store, settings::kShowElapsed), std::nullopt);
    EXPECT_EQ(settings::read(store, settings::kLoop), std::nullopt);
    EXPECT_EQ(settings::read(store, settings::kSmartMix), std::nullopt);
    EXPECT_EQ(settings::read(store, settings::kRecentAfterCount), std::nullopt);
}

// The start is bounded to 0..60 first, then the length to 0..30 and to the bounded start. For 100
// and 50 that gives 60 and 30; for 8 and 12 the length is in range but is cut to 8. For -4 and 2
// the start becomes 0 and so does the length; measuring against the raw -4 would let the length go
// below zero.
TEST(SettingsTable, MixBoundsClampStartFirstThenLengthToTheStart) {
    EXPECT_EQ(settings::kMixStart.bounds.min, 0);
    EXPECT_EQ(settings::kMixStart.bounds.max, 60);
    EXPECT_EQ(settings::kMixLength.bounds.min, 0);
    EXPECT_EQ(settings::kMixLength.bounds.max, 30);
    struct Case {
        double start, length;
        float boundedStart, boundedLength;
    };
    for (const Case c :
         {Case{10, 5, 10, 5}, Case{60, 3e9, 60, 30}, Case{100, 50, 60, 30}, Case{-4, 2, 0, 0},
          Case{8, 12, 8, 8}, Case{20, -1, 20, 0}, Case{2.5, 2.5, 2.5f, 2.5f}}) {
        const settings::MixTiming m = settings::boundedMix(c.start, c.length);
        // Exact comparison works because the expected values, 2.5 included, are representable in a
        // float.
        EXPECT_EQ(m.start, c.boundedStart) << c.start << " " << c.length;
        EXPECT_EQ(m.length, c.boundedLength) << c.start << " " << c.length;
    }
}

}  // namespace
