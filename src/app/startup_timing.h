#pragma once
// For the start-up benchmark: with BLENDWAVE_TIMING set, the moments start-up passes go to
// standard error as "sonodrive: <moment> at <ms> ms". The milliseconds count from the
// launcher's CLOCK_MONOTONIC reading when BLENDWAVE_TIMING holds one (in nanoseconds, as
// bench/app_startup sets it), else from the first moment marked (main()'s start). Any thread may
// mark.
namespace app {

bool startupTiming();
// The clock the moments are read from, in nanoseconds.
long long startupClock();
// `at`: a startupClock() reading, for a moment passed before it could be said.
void markStartup(const char* moment, long long at = startupClock());

}  // namespace app
