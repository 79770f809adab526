/*
 * Test hook of the protocol libraries, not part of the host contract.
 *
 * The kit is linked into each library, so each library has its own clocks.
 * A test that loads a library with dlopen() binds "_MonSetTestClock" and
 * hands it the clocks the library is to read: the monotonic milliseconds
 * behind the discard of a reply that arrives in parts too far apart, and
 * the local time written into frames. NULL restores the system's clock.
 * Set it before the code under test runs; it is not thread-safe. Only the
 * test builds of the libraries (the build's testlibs/ folder) carry it; the
 * shipped ones export their contract alone.
 */
#ifndef MONPROTO_TESTCLOCK_H
#define MONPROTO_TESTCLOCK_H

#include <stdint.h>

#include "protoapi.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct MonTestLocalTime {
    int year, month, day;
    int hour, minute, second, millisecond;
    int dayOfWeek; /* Monday 1 ... Sunday 7 */
} MonTestLocalTime;

typedef int64_t (*MonTestMonotonicFn)(void);
typedef MonTestLocalTime (*MonTestWallFn)(void);
typedef void (*MonSetTestClockFn)(MonTestMonotonicFn monotonicMs, MonTestWallFn wall);

MONPROTO_EXPORT void _MonSetTestClock(MonTestMonotonicFn monotonicMs, MonTestWallFn wall);

#ifdef __cplusplus
}

#include <type_traits>
static_assert(std::is_same<decltype(&_MonSetTestClock), MonSetTestClockFn>::value, "hook and its type differ");
#endif

#endif /* MONPROTO_TESTCLOCK_H */
