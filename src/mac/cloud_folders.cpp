/*
 * Tries fixed places in a set order and keeps those that exist as cloud folders.
 * find_cloud_folders gives the process names to a CloudSearch, which sends its finds through
 * add_cloud_folder; since that drops missing and repeated paths, the order of the calls decides
 * which entry and label a path gets. Free space is asked for at the end, in results(), when the
 * list is complete. The process names must be lower-cased already, as running_processes makes
 * them, because they are searched for lower-case words.
 */
#include "mac/cloud_folders.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <string_view>

#include "common/ascii_case.h"
#include "common/platform_roots.h"
#include "common/process_runner.h"
#include "common/text.h"
#include "mac/volume_space.h"

namespace qv {

namespace {

constexpr std::chrono::seconds kProcessListTimeLimit{10};

struct Provider {
  std::string_view key;
  std::string_view name;
  std::string_view app;
  std::string_view process_word;  // found in a lower-cased process name while the app runs
};

constexpr std::array<Provider, 6> kProviders{{
    {"icloud", "iCloud Drive", "iCloud", "bird"},
    {"dropbox", "Dropbox", "Dropbox", "dropbox"},
    {"box", "Box", "Box", "box"},
    {"pcloud", "pCloud", "pCloud", "pcloud"},
    {"gdrive", "Google Drive", "Google Drive", "google drive"},
    {"onedrive", "OneDrive", "OneDrive", "onedrive"},
}};

// The key must be one in kProviders: the found position is dereferenced without a check, so an
// unknown key would read past the table. A new key in CloudSearch therefore needs its row there
// first.
const Provider& provider(std::string_view key) {
  return *std::find_if(kProviders.begin(), kProviders.end(), [&](const Provider& p) { return p.key == key; });
}

class CloudSearch {
 public:
  explicit CloudSearch(const std::vector<std::string>& processes) : processes_(processes) {}

  // An empty shown_name falls back on the provider's own name. The views are copied into strings
  // here, so a caller may pass a temporary for the name.
  void add(std::string_view key, const std::filesystem::path& path, std::string_view shown_name = {}) {
    const Provider& p = provider(key);
    add_cloud_folder(found_, std::string(p.key), std::string(shown_name.empty() ? p.name : shown_name), path,
                     std::string(p.app), runs(p));
  }

  // The folders that current versions of the apps keep in "~/Library/CloudStorage".
  void add_cloud_storage_entries(const std::filesystem::path& cloud_storage) {
    // The names are gathered and sorted before any is added, because a directory is listed in no
    // promised order and the order of adding is the order of the result.
    std::vector<std::string> names;
    std::error_code error;
    std::filesystem::directory_iterator entries(cloud_storage, error);
    // The folder is missing or cannot be read, so nothing is added.
    if (error) return;
    for (auto end = std::filesystem::directory_iterator(); entries != end;) {
      names.push_back(entries->path().filename().string());
      // A failure partway ends the listing, but the names read so far are still sorted and added.
      if (entries.increment(error); error) break;
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) add_cloud_storage_entry(cloud_storage / name, name);
  }

  std::vector<CloudFolder> results() const {
    std::vector<CloudFolder> folders;
    for (const CloudCandidate& c : found_) {
      // Volume space that cannot be read does not drop the folder; the free value of a default
      // VolumeSpace stands in.
      folders.push_back(CloudFolder{c.provider, c.name, c.app, path_text(c.path), c.running,
                                    volume_space(c.path.string()).value_or(VolumeSpace{}).free});
    }
    return folders;
  }

 private:
  bool runs(const Provider& p) const {
    return std::any_of(processes_.begin(), processes_.end(),
                       [&](const std::string& name) { return name.find(p.process_word) != std::string::npos; });
  }

  void add_cloud_storage_entry(const std::filesystem::path& entry, std::string_view name) {
    constexpr std::string_view kOneDrive = "OneDrive-", kGoogleDrive = "GoogleDrive-";
    if (name.starts_with(kOneDrive)) {
      std::string_view account = name.substr(kOneDrive.size());
      // The account after the hyphen makes the label: "OneDrive-Work" shows as "OneDrive - Work",
      // while "OneDrive-Personal", in any ASCII case, shows as plain "OneDrive".
      add("onedrive", entry, ascii_iequals(account, "Personal") ? "OneDrive"
                                                                              : "OneDrive - " + std::string(account));
    } else if (name.starts_with(kGoogleDrive)) {
      std::error_code error;
      std::filesystem::path my_drive = entry / "My Drive";
      // The "My Drive" folder inside the entry is preferred; when it is not there, or cannot be
      // looked up, the entry itself is listed.
      add("gdrive", std::filesystem::exists(my_drive, error) ? my_drive : entry);
    } else if (name.starts_with("Dropbox")) {
      add("dropbox", entry);
    } else if (name.starts_with("Box")) {
      // Unlike the two prefixes with a hyphen, "Dropbox" and "Box" match with or without an
      // account behind them, and the name shown is the provider's.
      add("box", entry);
    } else if (lower_unicode(name).starts_with("pcloud")) {
      add("pcloud", entry);
    }
  }

  // A reference, not a copy: the caller's list must outlive the search.
  const std::vector<std::string>& processes_;
  std::vector<CloudCandidate> found_;
};

}  // namespace

ojson cloud_folder_json(const CloudFolder& folder) {
  ojson json = ojson::object();
  json["provider"] = folder.provider;
  json["name"] = folder.name;
  json["app"] = folder.app;
  json["path"] = folder.path;
  json["running"] = folder.running;
  json["free"] = folder.free;
  return json;
}

ojson cloud_folders_json(const std::vector<CloudFolder>& folders) {
  ojson list = ojson::array();
  for (const CloudFolder& folder : folders) list.push_back(cloud_folder_json(folder));
  return list;
}

std::vector<std::string> running_processes() {
  ProgramRun run;
  run.program = "/bin/ps";
  run.args = {"-axco", "comm"};
  run.time_limit = kProcessListTimeLimit;
  ProgramResult result = run_program(run);
  std::vector<std::string> names;
  // Only a run that did not start gives an empty list. The exit code and the time limit are not
  // looked at, so whatever output was captured is used.
  if (!result.started) return names;
  std::string text = utf8_lossy(result.out);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without a line feed runs to the end of the text. For "a\nb" (size 3) the second
    // round sets end to 3 and start to 4, which ends the loop.
    if (end == std::string::npos) end = text.size();
    names.push_back(lower_unicode(trim_unicode(std::string_view(text).substr(start, end - start))));
    start = end + 1;
  }
  return names;
}

void add_cloud_folder(std::vector<CloudCandidate>& list, const std::string& provider, const std::string& name,
                      const std::filesystem::path& path, const std::string& app, bool running) {
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return;
  // Paths are compared as written, without following links, and the earlier candidate stays with
  // its name.
  if (std::any_of(list.begin(), list.end(), [&](const CloudCandidate& c) { return c.path == path; })) return;
  list.push_back(CloudCandidate{provider, name, path, app, running});
}

std::vector<CloudFolder> find_cloud_folders(const std::vector<std::string>& processes) {
  std::filesystem::path home = home_folder_or_shared();
  CloudSearch search(processes);
  search.add("icloud", icloud_drive_folder());
  // These entries come before the folders directly in the home folder, so they stand ahead of them
  // in the result.
  search.add_cloud_storage_entries(home / "Library" / "CloudStorage");
  search.add("dropbox", home / "Dropbox");
  search.add("gdrive", home / "Google Drive");
  return search.results();
}

std::vector<CloudFolder> find_cloud_folders() { return find_cloud_folders(running_processes()); }

}  // namespace qv
