// The test-clock hook. Linked only into the test builds of the protocol
// libraries (protodll_testclock), never into the shipped ones.
#include "kit/clock.h"
#include "protodll/testclock.h"

namespace {

MonTestWallFn g_wall = nullptr;

kit::LocalTime Wall() {
    const MonTestLocalTime t = g_wall();
    kit::LocalTime l;
    l.year = t.year, l.month = t.month, l.day = t.day;
    l.hour = t.hour, l.minute = t.minute, l.second = t.second, l.millisecond = t.millisecond;
    l.dayOfWeek = t.dayOfWeek;
    return l;
}

}  // namespace

// Points the kit clocks linked into this library at the test's; NULL
// restores the system's.
extern "C" MONPROTO_EXPORT void _MonSetTestClock(MonTestMonotonicFn monotonicMs, MonTestWallFn wall) {
    g_wall = wall;
    kit::SetMonotonicClock(monotonicMs);
    kit::SetWallClock(wall ? &Wall : nullptr);
}
