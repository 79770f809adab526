// Calendar arithmetic for device clocks: seconds since 1970-01-01 on the
// device's own local time line (no time zones on a collector).
#pragma once
#include <cstdint>

#include "kit/clock.h"

namespace devsim {

int64_t DaysFromCivil(int year, int month, int day);
int64_t ToSeconds(const kit::LocalTime &t);
kit::LocalTime FromSeconds(int64_t seconds);  // dayOfWeek Monday 1 ... Sunday 7
bool ValidDateTime(int year, int month, int day, int hour, int minute, int second);

}  // namespace devsim
