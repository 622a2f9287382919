/*
 * Measures each default folder and turns it into a "pc" line, leaving out folders that are missing
 * or have no counted files. While the lines are made, one OnlineTotals gathers the online-only
 * files of all the folders. The closing warning is built from that sum, so it can only come after
 * the loop.
 */
#include "report/home_folder_lines.h"

#include <array>
#include <string_view>
#include <system_error>

#include "app/format_bytes.h"
#include "report/folder_walk.h"
#include "report/report_text.h"

namespace qv {
namespace fs = std::filesystem;

namespace {

constexpr std::chrono::seconds kFolderLimit{20};
constexpr std::chrono::seconds kPhotoLibraryLimit{10};

struct PhotoLibrary {
  std::string_view folder;  // inside Pictures
  std::string_view label;
};

// The folder names are looked up directly inside Pictures, and a library that is not there is
// skipped.
constexpr std::array<PhotoLibrary, 4> kPhotoLibraries{{
    {"Camera Roll", "OneDrive's Camera Roll"},
    {"Samsung Gallery", "Samsung Gallery"},
    {"iCloud Photos", "iCloud Photos"},
    {"Google Photos", "Google Photos"},
}};

// One instance is passed by reference through every add_folder_line call, so the sums run across
// folders.
struct OnlineTotals {
  uint64_t files = 0;
  uint64_t bytes = 0;
};

void add_photo_library_facts(const ReportContext& context, const fs::path& pictures, ReportLine& line) {
  for (const auto& library : kPhotoLibraries) {
    fs::path folder = pictures / std::string(library.folder);
    std::error_code ec;
    if (!fs::exists(folder, ec)) continue;
    // This walks part of Pictures a second time. Its files are already in the line's own totals,
    // so the count is shown as a detail and added to nothing.
    FolderTotals totals = walk_folder_timed(folder, std::nullopt, context.deadline(kPhotoLibraryLimit), context.clock);
    if (totals.files > 0)
      line.add_fact("Phone photos", with_commas(totals.files) + " in " + std::string(library.label));
  }
}

void add_folder_line(const ReportContext& context, const UserFolder& folder, std::vector<ReportLine>& lines,
                     OnlineTotals& online) {
  FolderTotals totals = walk_folder_timed(folder.path, std::nullopt, context.deadline(kFolderLimit), context.clock);
  if (totals.missing || totals.files == 0) return;
  bool in = context.in_backup(folder.path);
  std::string summary = files_text(totals.files) + " · " + format_bytes(totals.bytes);
  if (!folder.cloud.empty()) summary += " · kept in " + folder.cloud;
  ReportLine line("pc", ok_or_warn(in), folder.name, summary);
  line.path = folder.path;
  add_backup_fact(line, in);
  add_left_out(context, line, in);
  line.add_fact("Files", with_commas(totals.files));
  line.add_fact("Size", format_bytes(totals.bytes));
  if (totals.newest > 0) line.add_fact("Last changed", day_text(totals.newest, context.clock.unix_secs()));
  // With cloud "OneDrive" the fact reads "OneDrive (so also in the cloud)"; with an empty cloud it
  // reads "This PC only".
  line.add_fact("Kept in", folder.cloud.empty() ? "This PC only" : folder.cloud + " (so also in the cloud)");
  // The name is compared exactly, so renaming this default folder elsewhere would silently drop
  // the phone photo facts.
  if (folder.name == "Pictures") add_photo_library_facts(context, folder.path, line);
  if (totals.online_files > 0) {
    line.add_fact("Only online", files_text(totals.online_files) + " (" + format_bytes(totals.online_bytes) + "): " +
                                     (context.settings.cloud_fetch ? "downloaded during the backup, then put back online"
                                                                   : "left out of the backup"));
    // The sums grow whatever cloud_fetch says; add_home_folder_lines decides whether they lead to
    // a warning.
    online.files += totals.online_files;
    online.bytes += totals.online_bytes;
  }
  if (!in) line.text = "This folder is not in the backup.";
  offer_add(line, in, folder.path);
  lines.push_back(std::move(line));
}

// Expects at least one file. The wording follows the count: 1 file gives "is" and "it", 3 files
// give "are" and "them".
ReportLine online_only_line(const OnlineTotals& online) {
  const bool one = online.files == 1;
  const std::string them = one ? "it" : "them";
  ReportLine line("pc", "warn", "Files kept only online",
                  files_text(online.files) + " (" + format_bytes(online.bytes) + ") left out");
  line.text = files_text(online.files) + " " + (one ? "is" : "are") +
              " kept only in the cloud, so the backup does not have " + them + ". The backup can download " + them +
              " to copy " + them + ".";
  line.set_action("fetch", "on", "Copy them too");
  return line;
}

}  // namespace

void add_home_folder_lines(const ReportContext& context, std::vector<ReportLine>& lines) {
  OnlineTotals online;
  for (const auto& folder : context.defaults) add_folder_line(context, folder, lines, online);
  // With cloud_fetch on, the backup downloads these files itself, so there is nothing to warn
  // about.
  if (online.files > 0 && !context.settings.cloud_fetch) lines.push_back(online_only_line(online));
}

}  // namespace qv
