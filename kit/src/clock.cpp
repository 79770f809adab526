/*
 * Gives the program its millisecond and local-time readings. Each reading comes from a hook set by
 * SetMonotonicClock or SetWallClock when one is installed, and from the system clocks otherwise.
 * Passing nullptr to either setter brings back the system clock.
 */
#include "kit/clock.h"

#include <chrono>
#include <ctime>

namespace kit {
namespace {
MonotonicFn g_mono = nullptr;
WallFn g_wall = nullptr;

LocalTime SystemLocal() {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t t = system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    LocalTime lt;
    lt.year = tm.tm_year + 1900;
    lt.month = tm.tm_mon + 1;
    lt.day = tm.tm_mday;
    lt.hour = tm.tm_hour;
    lt.minute = tm.tm_min;
    lt.second = tm.tm_sec;
    lt.millisecond = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    // tm_wday counts Sunday as 0; mapping it to 7 gives the same 1..7 range DayOfWeek returns.
    lt.dayOfWeek = tm.tm_wday == 0 ? 7 : tm.tm_wday;
    return lt;
}
}  // namespace

int64_t NowMs() {
    if (g_mono) return g_mono();
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

LocalTime NowLocal() { return g_wall ? g_wall() : SystemLocal(); }

void SetMonotonicClock(MonotonicFn fn) { g_mono = fn; }
void SetWallClock(WallFn fn) { g_wall = fn; }

int DayOfWeek(int year, int month, int day) {
    // Sakamoto's method: 0 = Sunday.
    static const int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    if (month < 3) year -= 1;
    // For 2024-01-01 the year becomes 2023 and t[0] is 0, so (2023 + 505 - 20 + 5 + 0 + 1) % 7 =
    // 1, which is Monday.
    int w = (year + year / 4 - year / 100 + year / 400 + t[(month + 11) % 12] + day) % 7;
    return w == 0 ? 7 : w;
}

}  // namespace kit
