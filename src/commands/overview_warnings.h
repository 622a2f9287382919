#pragma once
// The warnings of the overview, in their order: the destination (at most one), this Mac's own
// drive, the last run. A pure function of the facts the overview gathered.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/history.h"
#include "app/settings.h"

namespace qv {

struct Warning {
  std::string kind;  // "drive_missing", "drive_low", "drive_fill_month", "c_low" or "last_failed"
  std::string text;
  bool operator==(const Warning&) const = default;
};

struct WarningFacts {
  std::optional<Dest> dest;
  bool present = false;          // the destination gave its space
  uint64_t total = 0, free = 0;  // of the destination
  std::string unreachable_text;  // why the destination is not there (used when not present)
  uint64_t c_total = 0, c_free = 0;  // of the volume that holds "/"
  std::vector<Run> runs;         // the history, newest first
  int64_t now = 0;
};

std::vector<Warning> overview_warnings(const WarningFacts& facts);

// The newest file backup of the history (newest first; phone copies are passed over) that speaks
// of the destination: one into its root, or one that names no place (it failed before a place was
// known). Nothing when there is none.
const Run* newest_run_of_place(const std::vector<Run>& runs, const std::optional<Dest>& dest);

// The run failed because its place could not be reached, at the start or while it ran: its message
// is one of the sentences a backup ends with then.
bool stopped_for_place_away(const Run& run, const Dest& dest);

// The run failed because the destination was mounted read-only then.
bool stopped_for_locked_drive(const Run& run, const Dest& dest);

// Bytes the backups are expected to add in the next 30 days, from the good runs of the last 60.
double projected_month_growth(const std::vector<Run>& runs, int64_t now);

nlohmann::ordered_json warning_json(const Warning& warning);

}  // namespace qv
