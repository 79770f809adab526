#include "protodll/testclockhook.h"

#include "kit/clock.h"

namespace protodll {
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

void SetTestClock(MonTestMonotonicFn monotonicMs, MonTestWallFn wall) {
    g_wall = wall;
    kit::SetMonotonicClock(monotonicMs);
    kit::SetWallClock(wall ? &Wall : nullptr);
}

}  // namespace protodll
