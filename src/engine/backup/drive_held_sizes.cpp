/*
 * Collects the distinct sizes to copy, asks the drive about them from the largest down, and
 * changes the scan only once the asking has ended. A refusal lowers the cut-off and the loop goes
 * on; the first size held or left unanswered stops it.
 */
#include "engine/backup/drive_held_sizes.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "engine/copy/size_probe.h"

namespace qv {
namespace {

bool format_limit_known(VolumeFormat format) { return format == VolumeFormat::fat || format == VolumeFormat::exfat; }

// The items at least `size` bytes large leave the copies for left_out.
void leave_out_from(ScanResult& scan, uint64_t size) {
  std::vector<CopyItem> kept;
  kept.reserve(scan.copy.size());
  for (CopyItem& item : scan.copy) {
    if (item.size < size) {
      kept.push_back(std::move(item));
      continue;
    }
    scan.left_out.push_back({scan.source(item), item.rel, item.size});
    // The totals must drop with each item, or later room sums would still count files that are not
    // copied.
    scan.copy_bytes -= item.size;
    (item.changed ? scan.changed_files : scan.new_files) -= 1;
    if (item.online_only) {
      scan.fetch_files -= 1;
      scan.fetch_bytes -= item.size;
    }
  }
  scan.copy = std::move(kept);
}

}  // namespace

DriveHeldSizes leave_out_sizes_the_drive_refuses(ScanResult& scan, int folder, const DriveLimits& limits) {
  DriveHeldSizes held;
  if (format_limit_known(limits.format) || scan.copy.empty()) return held;
  std::vector<uint64_t> sizes;
  for (const CopyItem& item : scan.copy) sizes.push_back(item.size);
  std::sort(sizes.begin(), sizes.end(), std::greater<>());
  // Sorting has put equal sizes side by side, so each size is asked about once.
  sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
  SizeProbe probe(folder, limits.format == VolumeFormat::other);
  std::optional<uint64_t> refused;  // the smallest size refused
  for (uint64_t size : sizes) {
    const SizeAnswer answer = probe.ask(size);
    if (answer == SizeAnswer::holds) break;
    if (answer == SizeAnswer::too_large) {
      refused = size;
      continue;
    }
    // Not known for this size: nor for any smaller one that was not asked.
    for (const CopyItem& item : scan.copy)
      if (item.size <= size) held.unconfirmed_bytes += item.size;
    break;
  }
  // With sizes 9, 6 and 4, if 9 is refused and 6 gets no answer, 9 leaves the copies and 6 + 4 =
  // 10 bytes stay unconfirmed.
  if (refused) leave_out_from(scan, *refused);
  return held;
}

}  // namespace qv
