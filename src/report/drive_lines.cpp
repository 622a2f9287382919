#include "report/drive_lines.h"

#include <algorithm>
#include <array>
#include <optional>

#include "app/format_bytes.h"
#include "common/text.h"
#include "common/fold_case.h"
#include "engine/backup_folder/judgement.h"
#include "mac/drives.h"
#include "report/folder_entries.h"
#include "report/report_text.h"

namespace qv {
namespace fs = std::filesystem;

namespace {

constexpr size_t kNamesShown = 6;

// System and program folders of the other desktop system, compared lower-cased.
constexpr std::array<std::string_view, 24> kDriveSkipNames = {
    "$recycle.bin", "system volume information", "windows",   "program files", "program files (x86)",
    "programdata",  "recovery",                  "perflogs",  "msocache",      "config.msi",
    "$windows.~bt", "$windows.~ws",              "intel",     "amd",           "nvidia",
    "drivers",      "onedrivetemp",              "$getcurrent", "$sysreset",   "windowsapps",
    "wpsystem",     "xboxgames",                 "steamlibrary", "found.000"};

bool holds_destination(const Drive& drive, const std::optional<std::string>& dest_key) {
  return dest_key && key_within(*dest_key, folder_key(drive.root));
}

// The user's folders at the top of the drive that the backup does not cover, sorted without case.
std::optional<std::vector<std::string>> folders_left_out(const ReportContext& context, const Drive& drive) {
  std::vector<std::string> names;
  fs::path root(drive.root);
  bool read = for_each_entry(root, [&](std::string_view raw, const struct stat& st) {
    if (!S_ISDIR(st.st_mode)) return;
    std::string name = utf8_lossy(raw);
    std::string lower = lower_text(name);
    if (std::find(kDriveSkipNames.begin(), kDriveSkipNames.end(), lower) != kDriveSkipNames.end()) return;
    if (lower.starts_with("$") || lower.starts_with(".")) return;
    // A backup folder on another drive is no folder of the user's to add.
    if (is_made_backup_folder(root / raw)) return;
    if (context.in_backup(path_text(root / raw))) return;
    names.push_back(std::move(name));
  });
  if (!read) return std::nullopt;
  std::stable_sort(names.begin(), names.end(),
                   [](const std::string& a, const std::string& b) { return lower_text(a) < lower_text(b); });
  return names;
}

std::string names_text(const std::vector<std::string>& names) {
  std::string text;
  for (size_t i = 0; i < names.size() && i < kNamesShown; ++i) text += (i ? ", " : "") + names[i];
  if (names.size() > kNamesShown) text += " and " + std::to_string(names.size() - kNamesShown) + " more";
  return text;
}

}  // namespace

void add_drive_lines(const ReportContext& context, std::vector<ReportLine>& lines) {
  std::optional<std::string> dest_key;
  if (context.settings.dest) dest_key = folder_key(context.settings.dest->root);
  for (const Drive& drive : list_drives()) {
    if (drive.is_system || drive.kind == "network" || holds_destination(drive, dest_key)) continue;
    auto names = folders_left_out(context, drive);
    if (!names || names->empty()) continue;
    std::string title = drive.letter.empty() ? drive.label : drive.label + " (" + drive.letter + ")";
    std::string count = names->size() == 1 ? "1 folder" : std::to_string(names->size()) + " folders";
    ReportLine line("drives", "warn", title, count + " not in the backup");
    line.path = drive.root;
    line.add_fact("Folders", names_text(*names));
    line.add_fact("Free space", format_bytes(drive.free) + " of " + format_bytes(drive.total));
    line.text = "If these hold your own files, add the drive.";
    line.set_action("add", drive.root, "Add this drive");
    lines.push_back(std::move(line));
  }
}

}  // namespace qv
