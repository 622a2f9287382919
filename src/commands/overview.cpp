/*
 * Gathers the settings, disk space, history, terms and update state into one Overview and writes
 * it as JSON. build_overview first describes the destination, then copies its figures into
 * WarningFacts, from which the warnings are worked out, and later walks the same history for the
 * runs the page shows. Later steps rest on earlier ones: the locked-drive check needs the
 * destination's presence, and the left-out names are read only once a good run into this place is
 * found. overview_json looks nothing up; it lays out the finished struct.
 */
#include "commands/overview.h"

#include <filesystem>
#include <system_error>

#include "app/folder_size.h"
#include "app/terms.h"
#include "common/local_time.h"
#include "common/text.h"
#include "engine/backup_folder/mark.h"
#include "engine/backup_folder/destination.h"
#include "engine/backup_folder/destination_online.h"
#include "mac/mount_facts.h"
#include "mac/volume_space.h"
#include "updates/update_checker.h"

namespace qv {

namespace {

using ojson = nlohmann::ordered_json;

// Fills the state in stages and stops at the first that fails, leaving the rest at their defaults:
// without space only the folder path is set, and without the folder the totals are known but the
// used figures stay 0.
DestinationState destination_state(const Dest& dest, std::optional<VolumeSpace> space) {
  DestinationState state;
  const std::filesystem::path folder = backup_folder_path(dest);
  state.folder = path_text(folder);
  state.present = space.has_value();
  if (!space) return state;
  state.total = space->total;
  state.free = space->free;
  std::error_code error;
  // With the error code, a path that cannot be examined counts as missing instead of throwing.
  state.exists = std::filesystem::exists(folder, error);
  if (!state.exists) return state;
  const FolderSizeFigure used = folder_size_figure(folder);
  state.used = used.bytes.value_or(0);
  state.used_at = used.bytes ? used.measured_at : 0;
  state.used_measuring = used.measuring;
  return state;
}

// Asked again at every overview: the user may unlock the drive at any time.
bool mounted_read_only(const std::string& root) {
  const auto facts = mount_facts(root);
  // When the mount gives no facts, the drive counts as not locked.
  return facts && facts->read_only;
}

// Keeps the key in the answer, as JSON null, when the value is absent.
template <typename T, typename ToJson>
ojson or_null(const std::optional<T>& value, ToJson to_json) {
  return value ? to_json(*value) : ojson(nullptr);
}

// The page names the first few; the count tells how many more there are.
constexpr size_t kLeftOutShown = 20;

ojson left_out_json(const std::vector<LeftOutName>& names) {
  ojson shown = ojson::array();
  for (size_t at = 0; at < names.size() && at < kLeftOutShown; ++at)
    shown.push_back({{"source", names[at].source}, {"note", names[at].note}});
  uint64_t files = 0;
  // Sums over all names, not just those shown: with 25 names the page gets 20 entries, a count of
  // 25 and the files of all 25.
  for (const LeftOutName& name : names) files += name.files;
  return {{"count", names.size()}, {"files", files}, {"names", std::move(shown)}};
}

}  // namespace

Overview build_overview() {
  Overview o;
  o.settings = load_settings();
  WarningFacts facts;
  if (o.settings.dest) {
    const Dest& dest = *o.settings.dest;
    o.dest = destination_state(dest, dest_space(dest));
    facts.dest = dest;
    facts.present = o.dest->present;
    facts.total = o.dest->total;
    facts.free = o.dest->free;
    if (!o.dest->present) facts.unreachable_text = dest_unreachable_text(dest);
  }
  // When the volume gives no figures both stay 0, and the low-drive warning skips a total of 0.
  if (const auto own = volume_space("/")) {
    o.c_total = own->total;
    o.c_free = own->free;
  }
  facts.c_total = o.c_total;
  facts.c_free = o.c_free;
  facts.runs = load_history();
  facts.now = now_secs();
  o.warnings = overview_warnings(facts);

  o.terms_version = load_terms().version;
  o.terms_needed = o.settings.terms_accepted < o.terms_version;
  o.pc = system_info();
  o.version = QV_VERSION;
  o.update = update_status_snapshot();
  // A failure on another place (a small drive that was full) is no news about this one.
  if (const Run* last = newest_run_of_place(facts.runs, o.settings.dest)) {
    o.last = *last;
    o.last_place_away = o.settings.dest && stopped_for_place_away(*last, *o.settings.dest);
    o.last_drive_locked = o.settings.dest && stopped_for_locked_drive(*last, *o.settings.dest);
    // The mount is asked only after a run that failed on a lock; last_drive_locked implies a
    // destination, so o.dest is set here.
    if (o.last_drive_locked && o.dest->present) o.drive_locked_now = mounted_read_only(o.settings.dest->root);
  }
  // A run records only the drive, so a new backup folder on the same drive would inherit its
  // runs; a reachable place whose folder is not there, or holds nothing, has no backup yet.
  const bool place_holds_nothing =
      o.dest && o.dest->present && (!o.dest->exists || !holds_more_than_its_mark(backup_folder_path(*o.settings.dest)));
  // The history is newest first, so the first good run becomes last_ok whatever its place. With a
  // good run into B, an older one into A, and A as the destination, last_ok is B's and
  // place_last_ok is A's.
  for (const Run& run : facts.runs) {
    if (!run.ok) continue;
    if (!o.last_ok) o.last_ok = run;
    if (o.settings.dest && run.dest == o.settings.dest->root && !place_holds_nothing) {
      o.place_last_ok = run;
      break;
    }
    // With no destination place_last_ok cannot be set, so the first good run ends the search.
    if (!o.settings.dest) break;
  }
  o.backup_runs = backup_runs(facts.runs, facts.now);
  if (o.dest && o.place_last_ok) o.left_out = left_out_of(std::filesystem::path(o.dest->folder));
  o.skip = {"~/Library", "**/.Trash", "**/.DS_Store", "*.tmp", "**/Quorvale Backup/Phones"};
  return o;
}

ojson overview_json(const Overview& o) {
  ojson warnings = ojson::array();
  for (const Warning& w : o.warnings) warnings.push_back(warning_json(w));
  const auto dest_json = [](const DestinationState& d) {
    return ojson{{"present", d.present}, {"total", d.total}, {"free", d.free},
                 {"folder", d.folder},   {"exists", d.exists}, {"used", d.used},
                 {"used_at", d.used_at}, {"used_measuring", d.used_measuring}};
  };
  return ojson{{"platform", o.platform},
               {"pc", system_info_json(o.pc)},
               {"version", o.version},
               {"settings", settings_json(o.settings)},
               {"dest", or_null(o.dest, dest_json)},
               {"c_total", o.c_total},
               {"c_free", o.c_free},
               {"last", or_null(o.last, run_json)},
               {"last_ok", or_null(o.last_ok, run_json)},
               {"warnings", std::move(warnings)},
               {"skip", o.skip},
               {"terms_needed", o.terms_needed},
               {"terms_version", o.terms_version},
               {"update", update_status_json(o.update)},
               {"place_last_ok", or_null(o.place_last_ok, run_json)},
               {"last_place_away", o.last_place_away},
               {"last_drive_locked", o.last_drive_locked},
               {"drive_locked_now", o.drive_locked_now},
               {"backup_runs", {{"last", o.backup_runs.last}, {"last_ok", o.backup_runs.last_ok}}},
               {"left_out", left_out_json(o.left_out)}};
}

}  // namespace qv
