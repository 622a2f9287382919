/*
 * Runs the backup's scan over the plan's sources and copies nothing, then returns the scan's new
 * files and bytes to copy.
 */
#include "engine/plan_estimate.h"

#include "app/app_state.h"
#include "engine/backup_sources.h"
#include "engine/destination.h"
#include "engine/scan.h"

namespace qv {

PlanEstimate estimate_plan(const Settings& plan, const std::optional<Dest>& dest) {
  ScanOptions options;
  options.cloud_fetch = plan.cloud_fetch;
  // With this on, the scan deletes leftover temporary copies from the backup; an estimate must
  // change nothing there.
  options.remove_leftover_copies = false;
  options.compare = false;
  const std::filesystem::path backup_folder = dest ? backup_folder_path(*dest) : std::filesystem::path();
  // What the drive cannot hold is never copied, so it is not counted.
  if (dest) options.limits = drive_limits(backup_folder);
  // The scan sets a progress title, so it gets a new record here.
  const ScanResult scan = scan_sources(backup_folder, backup_sources(plan), options, new_progress());
  return {scan.new_files, scan.copy_bytes};
}

nlohmann::ordered_json plan_estimate_json(const PlanEstimate& estimate) {
  return {{"bytes", estimate.bytes}, {"files", estimate.files}};
}

}  // namespace qv
