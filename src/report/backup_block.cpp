#include "report/backup_block.h"

#include <algorithm>
#include <system_error>

#include "app/folder_size.h"
#include "app/history.h"
#include "common/text.h"
#include "engine/place/backup_sources.h"
#include "engine/copy/copy_times.h"
#include "engine/backup_folder/destination.h"
#include "engine/backup_folder/destination_online.h"
#include "engine/scan/equal_copies_file.h"
#include "engine/scan/scan.h"

namespace qv {
namespace fs = std::filesystem;

namespace {

int64_t last_good_run(const std::vector<Run>& history) {
  int64_t last = 0;
  for (const Run& run : history)
    if (run.ok) last = std::max(last, run.when);
  return last;
}

}  // namespace

void add_backup_block(const Settings& settings, bool job_running, Report& report) {
  if (!settings.dest) return;
  const Dest& dest = *settings.dest;
  const fs::path folder = backup_folder_path(dest);
  const auto space = dest_space(dest);

  ReportBackup backup;
  backup.name = folder.has_filename() ? path_text(folder.filename()) : "";
  backup.path = path_text(folder);
  backup.place = dest.label.empty() ? dest.root : dest.label;
  backup.present = space.has_value();
  std::error_code ec;
  backup.exists = backup.present && fs::is_directory(folder, ec);
  backup.used = backup.exists ? folder_size_figure(folder).bytes.value_or(0) : 0;
  backup.free = space ? space->free : 0;
  backup.last_ok = last_good_run(load_history());

  if (backup.present && !job_running) {
    // A backup may start while this runs: its temporary copies are not ours to delete.
    ScanOptions options;
    options.cloud_fetch = settings.cloud_fetch;
    options.remove_leftover_copies = false;
    options.drive_times = known_drive_times(folder);
    options.stamp_folders = true;
    options.limits = drive_limits(folder);
    options.left_out = left_out_lookup(folder, options.limits);
    EqualCopies equal_copies(load_equal_copies(folder));  // read only: the backup keeps the memo
    options.equal_copies = &equal_copies;
    ScanResult scan = scan_sources(folder, backup_sources(settings), options, new_progress());
    backup.next_files = scan.new_files + scan.changed_files;
    backup.next_bytes = scan.copy_bytes;
    backup.fetch_files = scan.fetch_files;
    backup.fetch_bytes = scan.fetch_bytes;
    backup.compared = true;
    report.total_files = scan.total_files;
    report.total_bytes = scan.total_bytes;
    report.counted_plan = folders_to_back_up(settings);
    report.counted_folders = std::move(scan.stamps);
  }
  report.backup = backup;
}

}  // namespace qv
