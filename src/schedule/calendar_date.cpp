/*
 * Converts dates to day counts and back, so that stepping and weekdays become plain integer
 * arithmetic. Both conversions count years from March, which puts the leap day at the end of a
 * year.
 */
#include "schedule/calendar_date.h"

#include <cstdio>

namespace qv {

// Howard Hinnant's civil calendar algorithms.
int64_t days_from_civil(const CalendarDate& date) {
  const int64_t y = static_cast<int64_t>(date.year) - (date.month <= 2 ? 1 : 0);
  // Division truncates toward zero, so negative years are shifted first to round down: year -1
  // gives era -1, not 0.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t mp = (date.month + 9) % 12;
  const int64_t doy = (153 * mp + 2) / 5 + date.day - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 1970-01-01 has y 1969, era 4, yoe 369, mp 10, doy 306 and doe 135080; 584388 + 135080 - 719468
  // is 0.
  return era * 146097 + doe - 719468;
}

CalendarDate civil_from_days(int64_t days) {
  const int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Leap days come out before the division: day 1460 gives 1459 / 365 = 3, where 1460 / 365 would
  // give 4, a year too far.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const int year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
  return {year, month, day};
}

CalendarDate add_days(const CalendarDate& date, int64_t days) { return civil_from_days(days_from_civil(date) + days); }

int weekday_of(const CalendarDate& date) {
  const int64_t days = days_from_civil(date);
  // Day 0 was a Thursday, hence the 4. The remainder of a negative number is not positive, so
  // earlier days use the second form: day -5 gives 6, Saturday.
  return static_cast<int>(days >= -4 ? (days + 4) % 7 : (days + 5) % 7 + 6);
}

int days_in_month(int year, int month) {
  static constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2) {
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return leap ? 29 : 28;
  }
  return lengths[(month - 1) % 12];
}

std::string ymd_text(const CalendarDate& date) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
  return text;
}

}  // namespace qv
