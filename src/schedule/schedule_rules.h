#pragma once
// When a backup is due: the day rule and the slot rule, as pure functions of the schedule
// settings, the last runs and the clock. The page's "Next backup" text follows the same rules.
#include <cstdint>
#include <optional>
#include <vector>

#include "app/history.h"
#include "app/settings.h"
#include "schedule/calendar_date.h"

namespace qv {

// No backup starts within this many seconds after the last backup ran.
inline constexpr int64_t kGapAfterRunSecs = 1800;
// "plugged": a backup is due once the newest good backup is older than this.
inline constexpr int64_t kPluggedAgeSecs = 72000;

bool is_scheduled_day(const Settings& settings, const CalendarDate& date);

// Unix seconds of a local date and time of day. A time that occurs twice is taken at its
// earlier instant; one that does not exist (clocks going forward) one hour later.
std::optional<int64_t> local_slot_time(const CalendarDate& date, int64_t seconds_of_day);

// The newest planned time at or before now; none for "manual", "plugged" and unknown values,
// or when no day of the look-back qualifies.
std::optional<int64_t> latest_slot(const Settings& settings, int64_t now);
// The first planned time after now (hourly steps start again at midnight, as the scheduler counts them).
std::optional<int64_t> next_slot(const Settings& settings, int64_t now);

struct BackupDecision {
  bool due = false;
  std::optional<int64_t> slot;  // the latest planned time that the decision looked at
  std::optional<int64_t> next;  // the next planned time after now
};

// The runs the file backup's plan is decided by: file backups alone. A phone copy neither stands in
// for a backup nor holds one back (the phones keep their own wait after a try).
struct BackupRuns {
  int64_t last = 0;     // `when` of the newest file backup, good or failed; 0 = none
  int64_t last_ok = 0;  // `when` of the newest good file backup; 0 = none
  bool operator==(const BackupRuns&) const = default;
};
// A time recorded ahead of the clock (a run, a phone's last copy) was taken while the clock was
// wrong, so when it really was cannot be known: it counts as long past, so it neither holds a
// planned backup or phone copy back nor stands in for one.
inline constexpr int64_t kLongPast = 1;
// The recorded time as the scheduler counts it at `now`: as it is, or kLongPast when it lies ahead.
inline int64_t recorded_time_seen_at(int64_t recorded, int64_t now) { return recorded > now ? kLongPast : recorded; }
// The scheduler and the overview (and through it the page's "Next backup") both count runs here.
BackupRuns backup_runs(const std::vector<Run>& history, int64_t now);

// Due when the newest good backup is older than the latest planned time, unless a backup ran in
// the last 30 minutes. When the plan last changed does not matter: a planned time missed under one
// plan is still missed after the user clicks through others.
BackupDecision decide_backup(const Settings& settings, int64_t now, const BackupRuns& runs);

}  // namespace qv
