/*
 * Walks the plan's sources with the backup's scan and turns the counts into an estimate and its
 * JSON. estimate_plan first scans without comparing, which gives the size of a first backup. Given
 * a destination whose space can be read, room_in settles what the next backup would copy, scanning
 * again with comparison if the folder exists. The two scans differ only in the compare flag passed
 * to scan_plan.
 */
#include "engine/backup/plan_estimate.h"

#include <filesystem>
#include <system_error>

#include "app/app_state.h"
#include "engine/place/backup_sources.h"
#include "engine/copy/copy_times.h"
#include "engine/backup_folder/destination.h"
#include "engine/backup_folder/destination_online.h"
#include "engine/copy/older_copies.h"
#include "engine/scan/equal_copies_file.h"
#include "engine/scan/scan.h"

namespace qv {

namespace fs = std::filesystem;

namespace {

ScanResult scan_plan(const Settings& plan, const fs::path& backup_folder, bool compare) {
  ScanOptions options;
  options.cloud_fetch = plan.cloud_fetch;
  options.remove_leftover_copies = false;
  options.compare = compare;
  // Without compare, drive times, left-out files and equal copies all stay unset, so the scan
  // counts as if nothing were backed up yet.
  if (compare) options.drive_times = known_drive_times(backup_folder);
  // What the drive cannot hold is never copied, so it is not counted.
  if (!backup_folder.empty()) options.limits = drive_limits(backup_folder);
  if (compare) options.left_out = left_out_lookup(backup_folder, options.limits);
  // Must outlive the scan, which gets only a pointer to it through the options.
  EqualCopies equal_copies(compare ? load_equal_copies(backup_folder) : std::vector<EqualCopy>{});
  options.equal_copies = &equal_copies;  // read only: the backup keeps the memo
  return scan_sources(backup_folder, backup_sources(plan), options, new_progress());
}

uint64_t older_copies_bytes(const fs::path& backup_folder) {
  uint64_t bytes = 0;
  for (const OlderCopySet& set : list_older_copy_sets(backup_folder)) bytes += older_copy_set_bytes(set.path);
  return bytes;
}

// The next backup copies what the backup folder does not hold yet, as its own scan finds it; older
// copies are counted only where the backup would delete them.
PlanRoom room_in(const Settings& plan, const fs::path& backup_folder, uint64_t first_backup_bytes, uint64_t free) {
  PlanRoom room;
  room.free = free;
  std::error_code error;
  // A folder that is missing or cannot be examined gives false here, and the first backup's size
  // then stands without a second walk.
  const bool holds_a_backup = fs::is_directory(backup_folder, error);
  room.to_copy = holds_a_backup ? scan_plan(plan, backup_folder, true).copy_bytes : first_backup_bytes;
  room.verdict = backup_room(room.to_copy, free);
  // Older copies are listed and sized only when the plain verdict is not "fits", since that takes
  // a further look through the backup folder.
  if (room.verdict != BackupRoom::fits && holds_a_backup)
    room.verdict = backup_room(room.to_copy, free, older_copies_bytes(backup_folder));
  return room;
}

const char* verdict_text(BackupRoom verdict) {
  switch (verdict) {
    case BackupRoom::fits: return "fits";
    case BackupRoom::fits_once_older_copies_go: return "fits_once_older_copies_go";
    case BackupRoom::too_small: return "too_small";
  }
  return "too_small";
}

}  // namespace

PlanEstimate estimate_plan(const Settings& plan, const std::optional<Dest>& dest) {
  // Without a destination the path is empty, and scan_plan then applies no drive limits.
  const fs::path backup_folder = dest ? backup_folder_path(*dest) : fs::path();
  const ScanResult whole = scan_plan(plan, backup_folder, false);
  PlanEstimate estimate{whole.new_files, whole.copy_bytes, std::nullopt};
  if (!dest) return estimate;
  if (const auto space = dest_space(*dest)) estimate.room = room_in(plan, backup_folder, whole.copy_bytes, space->free);
  return estimate;
}

nlohmann::ordered_json plan_estimate_json(const PlanEstimate& estimate) {
  // Stays JSON null when the estimate has no room.
  nlohmann::ordered_json room = nullptr;
  if (const auto& r = estimate.room) {
    room = {{"verdict", verdict_text(r->verdict)},
            {"to_copy", r->to_copy},
            {"kept_free", kBackupKeptFree},
            {"free", r->free},
            {"spare", backup_room_to_spare(r->to_copy, r->free)},
            {"shortfall", r->verdict == BackupRoom::too_small ? backup_room_shortfall(r->to_copy, r->free) : ""}};
  }
  return {{"bytes", estimate.bytes}, {"files", estimate.files}, {"room", std::move(room)}};
}

}  // namespace qv
