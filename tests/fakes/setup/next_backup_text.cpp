/*
 * Words the expected line in two stages: the scheduler's rules give a decision and a time, then
 * small helpers turn that time into text. Frequencies without a planned time are answered first.
 * If a backup is due, the answer says why it would start now, or names the drive it is waiting
 * for. Otherwise the planned time is compared with the end of the wait after the last run, and the
 * later one is shown. Times go through to_local, so the result depends on the process's time zone.
 */
#include "fakes/setup/next_backup_text.h"

#include "common/local_time.h"
#include "schedule/calendar_date.h"
#include "schedule/schedule_rules.h"

namespace qv::test {
namespace {

// Indexed by the weekday number with Sunday as 0; months count from 1, so lookups in the next
// table subtract one.
const char* const kShortDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kShortMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string time_text(const LocalDateTime& t) {
  // Midnight and noon both leave 0 after the modulo and must read 12: 0:05 gives "12:05 AM", 12:30
  // gives "12:30 PM", 13:07 gives "1:07 PM".
  const int hour = t.hour % 12 == 0 ? 12 : t.hour % 12;
  std::string minutes = (t.minute < 10 ? "0" : "") + std::to_string(t.minute);
  return std::to_string(hour) + ":" + minutes + (t.hour < 12 ? " AM" : " PM");
}

// Counts whole calendar days, so 23:50 and 0:10 the next morning are one day apart although only
// 20 minutes separate them.
int64_t day_number(const LocalDateTime& t) { return days_from_civil({t.year, t.month, t.day}); }

// The page's `when`: Today/Yesterday/Tomorrow or "Dec 5[, 2027], " and the time.
std::string when_text(int64_t secs, int64_t now) {
  const LocalDateTime t = to_local(secs), today = to_local(now);
  const int64_t diff = day_number(t) - day_number(today);
  if (diff == 0) return "Today " + time_text(t);
  if (diff == -1) return "Yesterday " + time_text(t);
  if (diff == 1) return "Tomorrow " + time_text(t);
  std::string text = std::string(kShortMonths[t.month - 1]) + " " + std::to_string(t.day);
  if (t.year != today.year) text += ", " + std::to_string(t.year);
  return text + ", " + time_text(t);
}

std::string short_date(const LocalDateTime& t) {
  return std::string(kShortDays[t.weekday]) + ", " + kShortMonths[t.month - 1] + " " + std::to_string(t.day);
}

}  // namespace

std::string expected_next_backup(const Settings& settings, int64_t now, const BackupRuns& runs,
                                 const std::optional<std::string>& away_drive) {
  if (settings.freq == "plugged") return "when the drive is plugged in";
  if (settings.freq == "manual") return "when you click Back up now";
  // Used only in branches where away_drive is set, so the empty text never reaches the result.
  const std::string back = away_drive ? "when " + *away_drive + " is plugged in" : "";
  const auto slot = latest_slot(settings, now);
  if (decide_backup(settings, now, runs).due) {
    if (away_drive) return back;
    if (runs.last_ok == 0) return "now (the first backup)";
    // Reading the slot here relies on decide_backup calling a backup due, once one has succeeded,
    // only when a slot exists. A slot older than the plan itself was never promised, so no missed
    // date is named.
    if (*slot < settings.plan_since) return "now";
    const LocalDateTime at = to_local(*slot);
    if (day_number(at) == day_number(to_local(now))) return "now (it is past " + time_text(at) + ")";
    return "now (the one planned for " + short_date(at) + " did not run)";
  }
  // Not due now: when the planned time comes, or when the wait after the last backup ends, whichever is later.
  const int64_t wait_ends = runs.last + kGapAfterRunSecs;
  // A slot without a successful backup since is still owed, so the candidate time is now and the
  // wait decides. With a 9:00 slot, a failed run at 10:00 and now 10:10, the wait ends at 10:30
  // and that is the time shown.
  const bool owed = slot && runs.last_ok < *slot;
  const auto next = owed ? std::optional<int64_t>(now) : next_slot(settings, now);
  if (!next) return settings.freq == "dates" ? "none (pick a date)" : "not planned";
  const std::string not_before = away_drive ? back + ", not before " : "";
  // Strictly later: when both moments coincide, the planned time is shown without the remark about
  // the wait.
  if (wait_ends > *next) return not_before + when_text(wait_ends, now) + " (30 minutes after the last backup)";
  return not_before + when_text(*next, now);
}

}  // namespace qv::test
