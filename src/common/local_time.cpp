#include "common/local_time.h"

#include <locale.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace qv {

namespace {

tm local_tm(int64_t unix_secs) {
  tzset();  // TZ may have changed since the last call
  const time_t t = static_cast<time_t>(unix_secs);
  tm fields{};
  localtime_r(&t, &fields);
  return fields;
}

// Stamps are names of folders on the backup and must not change with the user's language.
locale_t c_locale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

}  // namespace

int64_t now_secs() {
  return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

int64_t now_millis() {
  return std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

LocalDateTime to_local(int64_t unix_secs) {
  const tm f = local_tm(unix_secs);
  return LocalDateTime{f.tm_year + 1900, f.tm_mon + 1, f.tm_mday, f.tm_hour, f.tm_min, f.tm_sec, f.tm_wday};
}

std::optional<int64_t> from_local(int year, int month, int day, int hour, int minute, int second) {
  tm wall{};
  wall.tm_year = year - 1900;
  wall.tm_mon = month - 1;
  wall.tm_mday = day;
  wall.tm_hour = hour;
  wall.tm_min = minute;
  wall.tm_sec = second;
  // The wall time read as if it were UTC; the real instant is that less the offset then in force.
  const int64_t as_utc = timegm(&wall);
  // Offsets change at most once around any moment of interest; those a day either side cover both.
  std::vector<int64_t> instants;
  for (int64_t probe : {as_utc - 86400, as_utc, as_utc + 86400}) {
    const int64_t candidate = as_utc - local_tm(probe).tm_gmtoff;
    const LocalDateTime back = to_local(candidate);
    if (back.year == year && back.month == month && back.day == day && back.hour == hour && back.minute == minute &&
        back.second == second) {
      instants.push_back(candidate);
    }
  }
  if (instants.empty()) return std::nullopt;  // the clocks skipped this time, or it is no date at all
  return *std::min_element(instants.begin(), instants.end());
}

std::string format_local(int64_t unix_secs, const char* pattern) {
  if (pattern == nullptr || *pattern == '\0') return {};
  const tm fields = local_tm(unix_secs);
  std::string out(128, '\0');
  // strftime gives 0 both for a small buffer and for an empty result; grow a few times, then accept empty.
  for (int attempt = 0; attempt < 8; ++attempt) {
    const size_t n = strftime_l(out.data(), out.size(), pattern, &fields, c_locale());
    if (n > 0) {
      out.resize(n);
      return out;
    }
    out.resize(out.size() * 4);
  }
  return {};
}

std::string stamp_local(int64_t unix_secs) { return format_local(unix_secs, "%Y-%m-%d %I.%M %p"); }

std::string date_local(int64_t unix_secs) { return format_local(unix_secs, "%Y-%m-%d"); }

}  // namespace qv
