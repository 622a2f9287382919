/*
 * Turns counts and times into the report's English wording, and paths into keys that can be
 * compared. The time functions go through local time, so the same instant can read differently in
 * another zone. The folder test builds on folder_key and key_within, then asks the scan's own
 * rules whether the path is really reached.
 */
#include "report/report_text.h"

#include <array>
#include <charconv>

#include "common/local_time.h"
#include "common/text.h"
#include "common/fold_case.h"
#include "engine/place/scan_reach.h"

namespace qv {

namespace {

constexpr std::array<std::string_view, 12> kMonths = {"January", "February", "March",     "April",
                                                      "May",     "June",     "July",      "August",
                                                      "September", "October", "November", "December"};

bool same_day(const LocalDateTime& a, const LocalDateTime& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day;
}

// The local date of the day before `now`: noon of today less a day lands on yesterday whatever
// the clock changes of the night.
LocalDateTime day_before(int64_t now) {
  // On a 25-hour day, 23:30 less 86400 seconds is 00:30 of the same day, which is why the step
  // starts from noon. Without a noon instant it falls back to `now`.
  LocalDateTime today = to_local(now);
  auto noon = from_local(today.year, today.month, today.day, 12, 0);
  return to_local((noon ? *noon : now) - 86400);
}

std::string month_day(const LocalDateTime& at) {
  return std::string(kMonths[static_cast<size_t>(at.month - 1)]) + " " + std::to_string(at.day);
}

}  // namespace

// A comma goes in where the digits still to come are a multiple of three: in 1234567 before the
// second digit (6 left) and the fifth (3 left). The test on i keeps 123 from starting with a
// comma.
std::string with_commas(uint64_t n) {
  std::string digits = std::to_string(n);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string files_text(uint64_t n) { return n == 1 ? "1 file" : with_commas(n) + " files"; }

std::string day_text(int64_t t, int64_t now) {
  if (t <= 0) return "";
  LocalDateTime at = to_local(t);
  LocalDateTime today = to_local(now);
  // Today and yesterday are tested before the year, so on January 1 the day before reads
  // "Yesterday" and not "December 31" with its year.
  if (same_day(at, today)) return "Today";
  if (same_day(at, day_before(now))) return "Yesterday";
  if (at.year == today.year) return month_day(at);
  return month_day(at) + ", " + std::to_string(at.year);
}

std::string moment_text(int64_t t) {
  if (t <= 0) return "";
  LocalDateTime at = to_local(t);
  // Hours 0 and 12 both show as 12, and 14 shows as 2.
  int hour = at.hour % 12 == 0 ? 12 : at.hour % 12;
  char minutes[3] = {static_cast<char>('0' + at.minute / 10), static_cast<char>('0' + at.minute % 10), 0};
  return month_day(at) + " at " + std::to_string(hour) + ":" + minutes + (at.hour < 12 ? " AM" : " PM");
}

std::string month_text(std::string_view s) {
  auto dash = s.find('-');
  if (dash == std::string_view::npos) return std::string(s);
  std::string_view year = s.substr(0, dash);
  std::string_view month = s.substr(dash + 1);
  if (month.starts_with('+')) month.remove_prefix(1);
  unsigned number = 0;
  auto [end, error] = std::from_chars(month.data(), month.data() + month.size(), number);
  // The whole rest after the first dash must be the number: "2024-03-05" stops parsing at the
  // second dash and comes back unchanged.
  if (month.empty() || error != std::errc() || end != month.data() + month.size() || number < 1 || number > 12)
    return std::string(s);
  return std::string(kMonths[number - 1]) + " " + std::string(year);
}

std::string folder_key(std::string_view path) {
  std::string key = utf8_lossy(path);
  for (char& c : key)
    if (c == '/') c = '\\';
  while (!key.empty() && key.back() == '\\') key.pop_back();
  return lower_text(key);
}

bool key_within(std::string_view key, std::string_view outer) {
  return key == outer || (key.size() > outer.size() && key.starts_with(outer) && key[outer.size()] == '\\');
}

bool is_in_sources(const std::vector<std::filesystem::path>& folders, std::string_view path) {
  std::string key = folder_key(path);
  for (const auto& folder : folders)
    if ((key_within(key, folder_key(folder.native())) && scan_reaches(folder, std::filesystem::path(path))) ||
        scan_reaches_same_folder(folder, std::filesystem::path(path)))
      return true;
  return false;
}

}  // namespace qv
