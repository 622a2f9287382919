#pragma once
// Local time (TZ honoured, also when it changes while we run) and the program's date stamps.
#include <cstdint>
#include <optional>
#include <string>

namespace qv {

// Unix seconds now (the fraction dropped).
int64_t now_secs();
// Unix milliseconds now.
int64_t now_millis();

struct LocalDateTime {
  int year = 1970, month = 1, day = 1;  // month 1..12
  int hour = 0, minute = 0, second = 0;
  int weekday = 4;                      // 0 = Sunday
};

LocalDateTime to_local(int64_t unix_secs);

// Unix seconds of a local wall time. When the time does not exist (a daylight-saving gap) gives
// nothing; when it exists twice (the overlap) gives the earlier of the two.
std::optional<int64_t> from_local(int year, int month, int day, int hour, int minute, int second = 0);

// strftime of the local time with the given pattern, always in the C locale ("AM", "Tuesday"):
// stamps name folders and must not change with the user's language.
std::string format_local(int64_t unix_secs, const char* pattern);

// The stamp of dated sets and restored folders: "%Y-%m-%d %I.%M %p", e.g. "2026-12-16 08.05 AM".
std::string stamp_local(int64_t unix_secs);
// "%Y-%m-%d" of the local date.
std::string date_local(int64_t unix_secs);

}  // namespace qv
