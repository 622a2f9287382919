/*
 * Merges a settings record from the page with the stored one, so the result can be written whole.
 * settings_to_save first restores the fields the page does not own, then cleans the schedule, and
 * only then compares plans to settle plan_since. save_settings runs that merge inside
 * update_settings, so the stored copy it merges with is the one being replaced.
 */
#include "app/save_settings.h"

#include <algorithm>
#include <array>

#include "common/local_time.h"

namespace qv {

namespace {

constexpr std::array<uint32_t, 7> allowed_every_hours{1, 2, 3, 4, 6, 8, 12};
constexpr size_t max_dates = 200;

bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Only the zero-padded "YYYY-MM-DD" form, whose text order is the date order.
bool is_calendar_date(const std::string& text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  // std::stoi below throws on text that does not start with a number, so the digits are checked
  // first.
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (text[i] < '0' || text[i] > '9') return false;
  const int year = std::stoi(text.substr(0, 4));
  const int month = std::stoi(text.substr(5, 2));
  const int day = std::stoi(text.substr(8, 2));
  if (month < 1 || month > 12 || day < 1) return false;
  static constexpr std::array<int, 12> days_in_month{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // 2024-02-29 passes, while 2023-02-29 and 1900-02-29 fail, since 1900 divides by 100 but not by
  // 400.
  const int last = month == 2 && is_leap_year(year) ? 29 : days_in_month[month - 1];
  return day <= last;
}

template <typename T>
void sort_unique(std::vector<T>& items) {
  // std::unique drops only neighbouring equals, hence the sort first.
  std::sort(items.begin(), items.end());
  items.erase(std::unique(items.begin(), items.end()), items.end());
}

bool same_plan(const Settings& a, const Settings& b) {
  return a.freq == b.freq && a.every_hours == b.every_hours && a.days == b.days && a.month_mode == b.month_mode &&
         a.month_day == b.month_day && a.month_nth == b.month_nth && a.month_wday == b.month_wday &&
         a.dates == b.dates && a.at_min == b.at_min;
}

}  // namespace

Settings settings_to_save(Settings sent, const Settings& stored, int64_t now) {
  if (sent.dest && stored.dest && sent.dest->root == stored.dest->root) sent.dest->folder = stored.dest->folder;
  sent.terms_accepted = stored.terms_accepted;
  sent.phones = stored.phones;

  if (std::find(allowed_every_hours.begin(), allowed_every_hours.end(), sent.every_hours) == allowed_every_hours.end())
    sent.every_hours = 4;
  sent.at_min = std::min<uint32_t>(sent.at_min, 1439);
  std::erase_if(sent.days, [](uint8_t day) { return day > 6; });
  // Sorted so that days sent as 5, 1, 1 compare equal to a stored 1, 5 in same_plan.
  sort_unique(sent.days);
  if (sent.month_mode != "nth") sent.month_mode = "day";
  sent.month_day = std::min<uint8_t>(sent.month_day, 31);
  // 0 becomes 1 and 9 becomes 5.
  sent.month_nth = sent.month_nth == 0 ? 1 : std::min<uint8_t>(sent.month_nth, 5);
  sent.month_wday = std::min<uint8_t>(sent.month_wday, 6);
  std::erase_if(sent.dates, [](const std::string& date) { return !is_calendar_date(date); });
  sort_unique(sent.dates);
  // The list is sorted, so the earliest dates go: of 203, the first 3 are dropped.
  if (sent.dates.size() > max_dates) sent.dates.erase(sent.dates.begin(), sent.dates.end() - max_dates);
  // A time ahead of the clock (saved while it ran fast) is not when the plan changed: it is taken as now.
  sent.plan_since = same_plan(sent, stored) ? std::min(stored.plan_since, now) : now;
  return sent;
}

std::optional<std::string> save_settings(const Settings& sent) {
  return update_settings([&](Settings& settings) { settings = settings_to_save(sent, settings, now_secs()); });
}

}  // namespace qv
