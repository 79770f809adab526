// The libraries' side of the test-clock hook: each library's
// _MonSetTestClock hands its arguments here, so both take the C signature
// of testclock.h and tests bind one type for either.
#pragma once
#include "protodll/testclock.h"

namespace protodll {

// Points the kit clocks linked into this library at the test's; NULL
// restores the system's.
void SetTestClock(MonTestMonotonicFn monotonicMs, MonTestWallFn wall);

}  // namespace protodll
