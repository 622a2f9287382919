/*
 * Works out the overview's warnings and picks the run that speaks for the current destination.
 * overview_warnings builds its list from the space figures, the growth forecast and the newest
 * file backup; the forecast and the run search rely on the history being newest first. The
 * stopped_for functions tell why a run failed by comparing its stored message with the sentence
 * for that failure.
 */
#include "commands/overview_warnings.h"

#include <algorithm>
#include <limits>

#include "app/format_bytes.h"
#include "engine/backup_folder/anchor.h"
#include "engine/backup_folder/destination.h"

namespace qv {

namespace {

constexpr int64_t growth_window_secs = 5'184'000;  // 60 days
constexpr double day_secs = 86'400.0;

// The first case that applies wins, so a nearly full drive hides the monthly forecast; a total of
// 0 leaves before the division.
std::optional<Warning> destination_warning(const WarningFacts& f) {
  if (!f.dest) return std::nullopt;
  if (!f.present) return Warning{"drive_missing", f.unreachable_text};
  if (f.dest->kind == "cloud" || f.total == 0) return std::nullopt;
  if (100.0 * static_cast<double>(f.free) / static_cast<double>(f.total) < 15.0)
    return Warning{"drive_low", f.dest->label + " is almost full: " + format_bytes(f.free) + " free of " +
                                    format_bytes(f.total) + ". Plug in a bigger drive soon, or email Quorvale at " +
                                    QV_SUPPORT_ADDRESS + "."};
  if (projected_month_growth(f.runs, f.now) > static_cast<double>(f.free))
    return Warning{"drive_fill_month", "At the rate your backups are growing, " + f.dest->label +
                                           " fills up within about a month (" + format_bytes(f.free) + " free)."};
  return std::nullopt;
}

// Warns below 10 GB or below 8% of the total, whichever is larger: at 500 GB the limit is 40 GB,
// at 100 GB it is 10 GB.
bool own_drive_low(uint64_t c_total, uint64_t c_free) {
  return c_total != 0 &&
         (c_free < 10'000'000'000ULL || static_cast<double>(c_total) * 0.08 > static_cast<double>(c_free));
}

}  // namespace

double projected_month_growth(const std::vector<Run>& runs, int64_t now) {
  std::vector<const Run*> good;
  for (const Run& run : runs)
    if (run.ok && run.when >= now - growth_window_secs) good.push_back(&run);
  if (good.size() < 2) return 0;
  // Counts as at least one day, so two backups an hour apart do not inflate the daily rate.
  const double span = std::max(static_cast<double>(good.front()->when - good.back()->when), day_secs);
  uint64_t sum = 0;
  // The sum stops at the largest uint64_t instead of wrapping round to a small figure.
  for (size_t i = 0; i + 1 < good.size(); ++i)  // the oldest run's bytes came before the span
    sum = good[i]->bytes_added > std::numeric_limits<uint64_t>::max() - sum ? std::numeric_limits<uint64_t>::max()
                                                                            : sum + good[i]->bytes_added;
  // With 4 GB in the newest run, 2 GB in the middle one and 20 days from oldest to newest: 6 / 20
  // * 30 = 9 GB.
  return static_cast<double>(sum) / (span / day_secs) * 30.0;
}

std::vector<Warning> overview_warnings(const WarningFacts& facts) {
  std::vector<Warning> warnings;
  if (auto warning = destination_warning(facts)) warnings.push_back(std::move(*warning));
  if (own_drive_low(facts.c_total, facts.c_free))
    warnings.push_back({"c_low", "This Mac's own drive is nearly full (" + format_bytes(facts.c_free) +
                                     " free). Empty the Trash or remove large files you no longer need."});
  if (const Run* last = newest_run_of_place(facts.runs, facts.dest); last && !last->ok)
    warnings.push_back({"last_failed", "The last backup did not finish: " + last->message});
  return warnings;
}

// The result points into runs, so it holds only while that vector lives unchanged.
const Run* newest_run_of_place(const std::vector<Run>& runs, const std::optional<Dest>& dest) {
  for (const Run& run : runs) {
    if (run.kind == "phone") continue;  // a phone copy tells nothing of the file backup
    if (!dest || run.dest.empty() || run.dest == dest->root) return &run;
  }
  return nullptr;
}

bool stopped_for_place_away(const Run& run, const Dest& dest) {
  if (run.ok) return false;
  // The match is on the exact text: rewording either sentence would leave runs already in the
  // history unrecognised.
  return run.message == dest_unreachable_then_click(dest, "Back up now") || run.message == kBackupDriveGoneText;
}

bool stopped_for_locked_drive(const Run& run, const Dest& dest) {
  return !run.ok && run.message == locked_drive_text(dest.label);
}

nlohmann::ordered_json warning_json(const Warning& warning) {
  return {{"kind", warning.kind}, {"text", warning.text}};
}

}  // namespace qv
