#pragma once

namespace platform::audio {

// Keeps alsa-lib from printing its own error lines on standard error when SDL tries ALSA on a
// machine without a sound card; the engine reports a missing device once, in its own words.
void quietAlsaErrors();

}  // namespace platform::audio
