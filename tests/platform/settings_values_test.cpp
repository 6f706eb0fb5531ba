/*
 * Checks how settings values turn into text and back. Writers produce one fixed text form, while
 * readers accept looser input and return an empty optional for text they cannot use. Most tests
 * walk a table of input and expected result, and stream the text so that a failing row names
 * itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/settings_values.h"

using namespace platform;

TEST(SettingsValueForms, Booleans) {
    EXPECT_EQ(writeBoolean(true), "True");
    EXPECT_EQ(writeBoolean(false), "False");
    // Letter case and surrounding spaces do not matter, and a number counts as true unless it is
    // zero, so "2.5" is true and "0.0" false. A partial word such as "Tru" is refused, not
    // completed.
    const std::pair<const char*, std::optional<bool>> cases[] = {
        {"True", true}, {"False", false},   {"true", true},        {" FALSE ", false},
        {"-1", true},   {"0", false},       {"1", true},           {"2.5", true},
        {"0.0", false}, {"", std::nullopt}, {"yes", std::nullopt}, {"Tru", std::nullopt},
    };
    for (auto [text, value] : cases) EXPECT_EQ(readBoolean(text), value) << text;
}

TEST(SettingsValueForms, WholeNumbersRoundHalvesToEven) {
    EXPECT_EQ(writeWholeNumber(-500), "-500");
    EXPECT_EQ(writeWholeNumber(30), "30");
    // Rounding comes before the range check: "32767.5" lies halfway, goes to the even 32768, and
    // is refused because that no longer fits 16 bits.
    const std::pair<const char*, std::optional<std::int16_t>> cases[] = {
        {"5", 5},
        {" 30 ", 30},
        {"2.5", 2},
        {"3.5", 4},
        {"-2.5", -2},
        {"0.5", 0},
        {"1.5", 2},
        {"2.6", 3},
        {"32767", 32767},
        {"-32768", -32768},
        {"32768", std::nullopt},
        {"32767.5", std::nullopt},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"1e3", 1000},
        {"nan", std::nullopt},
        {"inf", std::nullopt},
    };
    for (auto [text, value] : cases) EXPECT_EQ(readWholeNumber(text), value) << text;
}

TEST(SettingsValueForms, DecimalsWriteShortestText) {
    const std::pair<float, const char*> cases[] = {
        {10.0f, "10"}, {2.5f, "2.5"}, {5.0f, "5"}, {0.1f, "0.1"}, {-3.25f, "-3.25"}, {0.0f, "0"},
    };
    for (auto [value, text] : cases) {
        EXPECT_EQ(writeDecimal(value), text) << text;
        EXPECT_EQ(readDecimal(writeDecimal(value)), value) << text;  // reads back the same single
    }
    EXPECT_EQ(readDecimal(" 10 "), 10.0f);
    EXPECT_EQ(readDecimal("1,5"), std::nullopt);
    EXPECT_EQ(readDecimal("1e39"), std::nullopt);  // beyond a single
    EXPECT_EQ(readDecimal("x"), std::nullopt);
}

TEST(SettingsValueForms, ColourIndexRoundsDown) {
    // Rounding goes towards minus infinity, not towards zero, so "-0.5" gives -1.
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"2", 2.0},   {"2.9", 2.0},          {"-1", -1.0},       {"-0.5", -1.0},
        {"15", 15.0}, {"red", std::nullopt}, {"", std::nullopt},
    };
    for (auto [text, value] : cases) EXPECT_EQ(readColourIndex(text), value) << text;
    EXPECT_EQ(writeColourIndex(2), "2");
    EXPECT_EQ(writeColourIndex(7.8), "7");
    EXPECT_EQ(writeColourIndex(-1), "-1");
    // Only the presence of some text is required for huge and NaN values; which text is left open.
    EXPECT_FALSE(writeColourIndex(1e300).isEmpty());  // no overflow in the conversion
    EXPECT_FALSE(writeColourIndex(std::numeric_limits<double>::quiet_NaN()).isEmpty());
}
