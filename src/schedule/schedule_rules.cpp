/*
 * Works out when a backup is planned and whether one is due now. The day rule says which dates
 * count, the slot functions search those dates backward and forward from now, and decide_backup
 * compares the latest slot with the runs taken from the history. Slots are planned in local wall
 * time and compared as Unix seconds. Nothing is stored between calls, so the same arguments and
 * time zone give the same answer.
 */
#include "schedule/schedule_rules.h"

#include <algorithm>

#include "common/local_time.h"

namespace qv {
namespace {

// These bound the day searches: a "dates" entry more than 400 days back or 1100 days ahead is not
// found.
constexpr int kLookBackDays = 400;
constexpr int kLookAheadDays = 1100;
constexpr int64_t kDaySecs = 86400;

bool timed_by_day(const std::string& freq) {
  return freq == "daily" || freq == "weekly" || freq == "monthly" || freq == "dates";
}

int64_t hourly_step_minutes(const Settings& settings) {
  // A setting of 0 counts as 1, which keeps the step from being zero where the slot functions take
  // a remainder by it.
  const uint32_t hours = std::clamp<uint32_t>(settings.every_hours, 1, 24);
  return static_cast<int64_t>(hours) * 60;
}

int64_t day_slot_seconds(const Settings& settings) {
  // Capped at 23:59, so the slot stays within its day.
  return static_cast<int64_t>(std::min<uint32_t>(settings.at_min, 1439)) * 60;
}

struct LocalNow {
  CalendarDate date;
  int64_t seconds_of_day = 0;
};

LocalNow local_now(int64_t now) {
  const LocalDateTime local = to_local(now);
  return {{local.year, local.month, local.day}, local.hour * 3600 + local.minute * 60 + local.second};
}

}  // namespace

bool is_scheduled_day(const Settings& settings, const CalendarDate& date) {
  const std::string& freq = settings.freq;
  if (freq == "daily") return true;
  if (freq == "weekly") {
    const int weekday = weekday_of(date);
    return std::find(settings.days.begin(), settings.days.end(), weekday) != settings.days.end();
  }
  if (freq == "dates") {
    const std::string text = ymd_text(date);
    return std::find(settings.dates.begin(), settings.dates.end(), text) != settings.dates.end();
  }
  if (freq == "monthly") {
    const int month_length = days_in_month(date.year, date.month);
    if (settings.month_mode == "nth") {
      if (weekday_of(date) != settings.month_wday) return false;
      // A value of 5 or more means the last such weekday of the month: in a month of 31 days that
      // is a day from 25 to 31, as 24 + 7 still fits.
      if (settings.month_nth >= 5) return date.day + 7 > month_length;
      const int nth = std::max<int>(settings.month_nth, 1);
      // Days 1 to 7 are the first of their weekday and 8 to 14 the second; day 15 gives 14 / 7 + 1
      // = 3.
      return (date.day - 1) / 7 + 1 == nth;
    }
    int wanted = settings.month_day;
    // 0 stands for the last day, and a day the month lacks falls back to it: 31 means April 30, so
    // no month goes without a backup.
    if (wanted == 0 || wanted > month_length) wanted = month_length;
    return date.day == wanted;
  }
  return false;
}

std::optional<int64_t> local_slot_time(const CalendarDate& date, int64_t seconds_of_day) {
  const auto at = [](const CalendarDate& day, int64_t secs) {
    return from_local(day.year, day.month, day.day, static_cast<int>(secs / 3600), static_cast<int>(secs / 60 % 60),
                      static_cast<int>(secs % 60));
  };
  if (auto instant = at(date, seconds_of_day)) return instant;
  // Skipped by the clocks going forward: the same wall time one hour later.
  int64_t later = seconds_of_day + 3600;
  CalendarDate day = date;
  // A skipped 23:30 moves to 88200 seconds, which becomes 1800, or 00:30, on the next date.
  if (later >= kDaySecs) {
    later -= kDaySecs;
    day = add_days(date, 1);
  }
  return at(day, later);
}

std::optional<int64_t> latest_slot(const Settings& settings, int64_t now) {
  const LocalNow local = local_now(now);
  std::optional<int64_t> slot;
  if (settings.freq == "hourly") {
    const int64_t step = hourly_step_minutes(settings);
    const int64_t minutes = local.seconds_of_day / 60;
    // Steps are counted from midnight: at 14:50 with three-hour steps, 890 - 170 = 720 minutes
    // gives 12:00.
    slot = local_slot_time(local.date, (minutes - minutes % step) * 60);
  } else if (timed_by_day(settings.freq)) {
    const int64_t time_of_day = day_slot_seconds(settings);
    // Goes from today into the past and stops at the first slot found, which makes it the newest.
    for (int back = 0; back <= kLookBackDays && !slot; ++back) {
      const CalendarDate day = add_days(local.date, -back);
      if (!is_scheduled_day(settings, day)) continue;
      if (back == 0 && local.seconds_of_day < time_of_day) continue;
      slot = local_slot_time(day, time_of_day);
      // Today's slot fell into a skipped hour and lies ahead of now: not reached yet.
      if (back == 0 && slot && *slot > now) slot.reset();
    }
  }
  // An hourly slot that local_slot_time moved past now is dropped, not replaced by the step before
  // it.
  if (slot && *slot > now) return std::nullopt;
  return slot;
}

std::optional<int64_t> next_slot(const Settings& settings, int64_t now) {
  const LocalNow local = local_now(now);
  if (settings.freq == "hourly") {
    const int64_t step = hourly_step_minutes(settings);
    const int64_t minutes = local.seconds_of_day / 60;
    // A step that would pass midnight is cut off there: with five-hour steps, 20:00 is followed by
    // 00:00 and not 01:00.
    for (int64_t start = minutes - minutes % step + step; start < 1440; start += step) {
      auto slot = local_slot_time(local.date, start * 60);
      if (slot && *slot > now) return slot;
    }
    return local_slot_time(add_days(local.date, 1), 0);
  }
  if (!timed_by_day(settings.freq)) return std::nullopt;
  const int64_t time_of_day = day_slot_seconds(settings);
  for (int ahead = 0; ahead <= kLookAheadDays; ++ahead) {
    const CalendarDate day = add_days(local.date, ahead);
    if (!is_scheduled_day(settings, day)) continue;
    auto slot = local_slot_time(day, time_of_day);
    // Today's time may already be past; the search then goes on to the next day that qualifies.
    if (slot && *slot > now) return slot;
  }
  return std::nullopt;
}

// Expects the history newest first: the first file backup gives `last`, and reading stops at the
// first good one. After a failed run the two fields differ.
BackupRuns backup_runs(const std::vector<Run>& history, int64_t now) {
  BackupRuns runs;
  for (const Run& run : history) {
    if (!is_file_backup(run)) continue;
    const int64_t when = recorded_time_seen_at(run.when, now);
    if (runs.last == 0) runs.last = when;
    if (run.ok) {
      runs.last_ok = when;
      break;
    }
  }
  return runs;
}

BackupDecision decide_backup(const Settings& settings, int64_t now, const BackupRuns& runs) {
  BackupDecision decision;
  decision.slot = latest_slot(settings, now);
  decision.next = next_slot(settings, now);
  // `slot` and `next` are already filled here, so a caller gets the planned times even while the
  // wait after a run holds the backup back.
  if (now - runs.last < kGapAfterRunSecs) return decision;
  if (settings.freq == "plugged") {
    decision.due = now - runs.last_ok > kPluggedAgeSecs;
  } else if (decision.slot) {
    // For a 12:00 slot, a good backup at 12:05 covers it and one at 11:55 does not. A failed run
    // leaves `last_ok` alone, so the backup is due again once the wait is over.
    decision.due = runs.last_ok < *decision.slot;
  }
  return decision;
}

}  // namespace qv
