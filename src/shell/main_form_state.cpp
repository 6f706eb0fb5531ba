/*
 * Turns a stored colour index into the time display's text colour through a fixed table of sixteen
 * entries. timeColour does the range check, applyTimeColour writes its result into the caller's
 * MainFormState, and cycleTimeColour steps the index before applying it. A new index therefore
 * shows in timeTextColour only once applyTimeColour has run.
 */
#include "shell/main_form_state.h"

#include <array>
#include <cmath>

namespace shell {

namespace {
constexpr std::array<platform::Rgb, 16> kTimeColours{{{0, 0, 0},
                                                      {0, 0, 128},
                                                      {0, 128, 0},
                                                      {0, 128, 128},
                                                      {128, 0, 0},
                                                      {128, 0, 128},
                                                      {128, 128, 0},
                                                      {192, 192, 192},
                                                      {128, 128, 128},
                                                      {0, 0, 255},
                                                      {0, 255, 0},
                                                      {0, 255, 255},
                                                      {255, 0, 0},
                                                      {255, 0, 255},
                                                      {255, 255, 0},
                                                      {255, 255, 255}}};
}  // namespace

std::optional<platform::Rgb> timeColour(double index) {
    // The negated test also refuses NaN, for which both comparisons are false.
    if (!(index >= 0 && index < 16)) return std::nullopt;
    // A fraction is dropped: 7.9 reads entry 7, and 15.9 still reads entry 15.
    return kTimeColours[static_cast<std::size_t>(std::floor(index))];
}

bool applyTimeColour(MainFormState& s) {
    auto c = timeColour(s.TimeColorIndex);
    if (!c) return false;
    s.timeTextColour = *c;
    return true;
}

void cycleTimeColour(MainFormState& s) {
    s.TimeColorIndex += 1;
    // From 15 the step gives 16, which wraps to 0; -3 becomes -2, which applyTimeColour refuses,
    // so the colour stays.
    if (s.TimeColorIndex >= 16) s.TimeColorIndex = 0;
    applyTimeColour(s);
}

}  // namespace shell
