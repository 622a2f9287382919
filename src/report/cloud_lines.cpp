#include "report/cloud_lines.h"

#include "app/format_bytes.h"
#include "mac/cloud_folders.h"
#include "report/folder_walk.h"
#include "report/report_text.h"

namespace qv {

namespace {

constexpr std::chrono::seconds kCloudFolderLimit{20};

}  // namespace

void add_cloud_lines(const ReportContext& context, std::vector<ReportLine>& lines) {
  for (const CloudFolder& cloud : find_cloud_folders(context.processes)) {
    FolderTotals totals =
        walk_folder_timed(cloud.path, std::nullopt, context.deadline(kCloudFolderLimit), context.clock);
    bool in = context.in_backup(cloud.path);
    ReportLine line("cloud", ok_or_warn(in), cloud.name,
                    files_text(totals.files) + " · " + format_bytes(totals.bytes));
    line.path = cloud.path;
    add_backup_fact(line, in);
    add_left_out(context, line, in);
    line.add_fact("Files on this PC", with_commas(totals.files));
    line.add_fact("Size", format_bytes(totals.bytes));
    if (totals.online_files > 0)
      line.add_fact("Only online", files_text(totals.online_files) + " (" + format_bytes(totals.online_bytes) + ")");
    line.add_fact("App", cloud.app + (cloud.running ? " (running)" : " (not running)"));
    if (!cloud.running)
      line.text = cloud.app + " is not running, so files added on other devices may not be on this PC yet.";
    offer_add(line, in, cloud.path);
    lines.push_back(std::move(line));
  }
}

}  // namespace qv
