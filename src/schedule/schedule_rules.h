#pragma once
// When a backup is due: the day rule and the slot rule, as pure functions of the schedule
// settings, the last runs and the clock. The page's "Next backup" text follows the same rules.
#include <cstdint>
#include <optional>

#include "app/settings.h"
#include "schedule/calendar_date.h"

namespace qv {

// No backup starts within this many seconds after any recorded run.
inline constexpr int64_t kGapAfterRunSecs = 1800;
// "plugged": a backup is due once the newest good run is older than this.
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

// t_last: `when` of the newest run of any kind and outcome; t_ok: of the newest good run (0 = none).
BackupDecision decide_backup(const Settings& settings, int64_t now, int64_t t_last, int64_t t_ok);

}  // namespace qv
