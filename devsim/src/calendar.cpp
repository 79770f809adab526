/*
 * Converts between civil dates and counts of days or seconds from 1970-01-01 in the proleptic
 * Gregorian calendar, and checks that a date and time fall within 1900 to 2099 and are real
 * calendar values.
 */
#include "devsim/calendar.h"

namespace devsim {

// Howard Hinnant's days_from_civil / civil_from_days.
int64_t DaysFromCivil(int year, int month, int day) {
    // Years are shifted to start in March so that the leap day falls last; 1970-03-01 gives doy 0
    // and returns 59, the days of January and February.
    int64_t y = year - (month <= 2 ? 1 : 0);
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

int64_t ToSeconds(const kit::LocalTime &t) {
    return DaysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

kit::LocalTime FromSeconds(int64_t seconds) {
    // Floor division keeps the time of day non-negative: -1 gives day -1 and rest 86399, which is
    // 23:59:59.
    int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
    int64_t rest = seconds - days * 86400;
    int64_t z = days + 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    kit::LocalTime t;
    t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    t.year = static_cast<int>(yoe + era * 400 + (t.month <= 2 ? 1 : 0));
    t.hour = static_cast<int>(rest / 3600);
    t.minute = static_cast<int>(rest / 60 % 60);
    t.second = static_cast<int>(rest % 60);
    t.millisecond = 0;
    // 1970-01-01 was a Thursday (4).
    t.dayOfWeek = static_cast<int>(((days % 7) + 7 + 3) % 7) + 1;
    return t;
}

bool ValidDateTime(int year, int month, int day, int hour, int minute, int second) {
    // February is listed as 29 and cut to 28 in non-leap years, so 1900-02-29 fails and 2000-02-29
    // passes.
    static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1900 || year > 2099 || month < 1 || month > 12 || day < 1) return false;
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    int maxDay = month == 2 && !leap ? 28 : kDays[month - 1];
    return day <= maxDay && hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60;
}

}  // namespace devsim
