// Time sources of the kit. Everything that depends on "now" asks here, so
// tests and hosts can substitute a clock they drive themselves.
#pragma once
#include <cstdint>

namespace kit {

// Local calendar time, as shown to users and written into frames.
struct LocalTime {
    int year = 2000, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
    int dayOfWeek = 6;  // Monday 1 ... Sunday 7
};

using MonotonicFn = int64_t (*)();   // milliseconds, never goes back
using WallFn = LocalTime (*)();

// Milliseconds of a monotonic clock (steady_clock unless replaced).
int64_t NowMs();
// Local date and time (the system's unless replaced).
LocalTime NowLocal();

// Replace the clocks; nullptr restores the system's. Not thread-safe:
// set them before the code under test runs.
void SetMonotonicClock(MonotonicFn fn);
void SetWallClock(WallFn fn);

// Day of week (Monday 1 ... Sunday 7) of a Gregorian date.
int DayOfWeek(int year, int month, int day);

}  // namespace kit
