#pragma once
// Calendar arithmetic on local dates, free of any time zone.
#include <cstdint>
#include <string>

namespace qv {

struct CalendarDate {
  int year = 1970, month = 1, day = 1;  // month 1..12
  auto operator<=>(const CalendarDate&) const = default;
};

// Days since 1970-01-01 (proleptic Gregorian), and back.
int64_t days_from_civil(const CalendarDate& date);
CalendarDate civil_from_days(int64_t days);

CalendarDate add_days(const CalendarDate& date, int64_t days);
// 0 = Sunday .. 6 = Saturday.
int weekday_of(const CalendarDate& date);
int days_in_month(int year, int month);
// "%Y-%m-%d".
std::string ymd_text(const CalendarDate& date);

}  // namespace qv
