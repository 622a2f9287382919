#include "report/report_actions.h"

#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "app/flags.h"
#include "app/settings.h"
#include "common/ascii_case.h"
#include "common/platform_roots.h"
#include "common/text.h"
#include "engine/place/backup_sources.h"
#include "engine/place/scan_reach.h"
#include "report/report_text.h"

namespace qv {

namespace {

bool exists(const std::string& path) {
  struct stat st {};
  return path.find('\0') == std::string::npos && ::stat(path.c_str(), &st) == 0;
}

// The path's components, with empty and "." ones dropped, as the parent and last name are read.
std::vector<std::string> components(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(start, end - start);
    if (!part.empty() && part != ".") parts.push_back(std::move(part));
    start = end + 1;
  }
  return parts;
}

std::string parent_text(const std::vector<std::string>& parts, bool absolute) {
  std::string parent = absolute ? "/" : "";
  for (size_t i = 0; i + 1 < parts.size(); ++i) parent += (i ? "/" : "") + parts[i];
  return parent;
}

void append_unless_listed(std::vector<std::string>& list, const std::string& entry) {
  bool listed = std::any_of(list.begin(), list.end(), [&](const std::string& e) { return ascii_iequals(e, entry); });
  if (!listed) list.push_back(entry);
}

// A folder the backup copies already, under another spelling (~/Dropbox and the cloud folder it
// links to), is not added again: its files would be copied twice, and the backup may lie in it.
bool copied_under_another_spelling(const Settings& settings, const std::string& path) {
  const std::string key = folder_key(path);
  for (const auto& folder : folders_to_back_up(settings))
    if (!key_within(key, folder_key(folder.native())) && scan_reaches_same_folder(folder, path)) return true;
  return false;
}

void add_folder_to(Settings& settings, const std::string& path) {
  if (copied_under_another_spelling(settings, path)) return;
  const std::string home_key = folder_key(home_folder_or_shared().native());
  const std::string key = folder_key(path);
  const bool inside_home = key.starts_with(home_key + "\\");
  const auto parts = components(path);
  // A last ".." names the home folder's parent, never a folder right inside it.
  const bool right_inside_home = inside_home && !parts.empty() && parts.back() != ".." &&
                                 folder_key(parent_text(parts, path.starts_with('/'))) == home_key;
  if (settings.mode == "pick" && right_inside_home) {
    append_unless_listed(settings.picked, utf8_lossy(parts.back()));
  } else {
    append_unless_listed(settings.extra, path);
  }
}

}  // namespace

std::optional<std::string> report_add_folder(const std::string& path) {
  if (!exists(path)) return "That folder is not there any more.";
  auto error = update_settings([&](Settings& settings) { add_folder_to(settings, path); });
  if (error) return error;
  forget_report();
  return std::nullopt;
}

std::optional<std::string> set_cloud_fetch(bool on) {
  auto error = update_settings([&](Settings& settings) { settings.cloud_fetch = on; });
  if (error) return error;
  forget_report();
  return std::nullopt;
}

}  // namespace qv
