#pragma once
// Folders that cloud storage apps keep in step with their service (iCloud Drive, OneDrive, Google
// Drive, Dropbox, Box, pCloud), found in their well-known places, with whether each app runs.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/json_record.h"

namespace qv {

struct CloudFolder {
  std::string provider;  // "icloud", "dropbox", "box", "pcloud", "gdrive" or "onedrive"
  std::string name;
  std::string app;
  std::string path;
  bool running = false;
  uint64_t free = 0;  // free bytes of the folder's volume; 0 when unknown
};

// A folder found while the list is built, still a path so that candidates compare as paths.
struct CloudCandidate {
  std::string provider;
  std::string name;
  std::filesystem::path path;
  std::string app;
  bool running = false;
};

ojson cloud_folder_json(const CloudFolder& folder);
ojson cloud_folders_json(const std::vector<CloudFolder>& folders);

// Names of the running processes from "/bin/ps -axco comm", trimmed and lower-cased, the
// heading included; empty when it cannot run.
std::vector<std::string> running_processes();

// Appends the candidate when the path exists and no candidate has an equal path.
void add_cloud_folder(std::vector<CloudCandidate>& list, const std::string& provider, const std::string& name,
                      const std::filesystem::path& path, const std::string& app, bool running);

// From the given process names: the search itself, for tests and for callers that hold the list.
std::vector<CloudFolder> find_cloud_folders(const std::vector<std::string>& processes);
// Never fails: a missing place adds nothing.
std::vector<CloudFolder> find_cloud_folders();

}  // namespace qv
