#pragma once
// The PC report: what is on this computer, whether each place is in the backup, and the state of
// the backup itself. Sent to the page as one JSON object.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/scan/folder_stamps.h"

namespace qv {

// One place where the user's files live, with the facts behind it and an optional one-click fix.
struct ReportLine {
  std::string section;  // "pc", "cloud", "email", "business", "phones", "drives" or "note"
  std::string kind;     // "ok", "warn" or "info"
  std::string title;
  std::string summary;
  std::string text;
  std::vector<std::pair<std::string, std::string>> facts;
  std::string path;
  std::string action;  // "add", "fetch", "phone", "phones" or empty
  std::string arg;
  std::string label;
  // Files below `path` that the last backup left out (a name or size the drive can't hold): the
  // folder is not wholly in the backup.
  uint64_t left_out = 0;

  ReportLine(std::string section, std::string kind, std::string title, std::string summary);
  // A fact whose value is empty is left out.
  void add_fact(std::string label, std::string value);
  void set_action(std::string action, std::string arg, std::string label);
};

struct ReportBackup {
  std::string name;  // last component of the backup folder
  std::string path;
  std::string place;  // the destination's label, or its root
  bool present = false;
  bool exists = false;
  uint64_t used = 0;
  uint64_t free = 0;
  int64_t last_ok = 0;
  uint64_t next_files = 0;
  uint64_t next_bytes = 0;
  uint64_t fetch_files = 0;
  uint64_t fetch_bytes = 0;
  // The sources were compared with the backup folder: the next_ and fetch_ figures are known.
  bool compared = false;
};

struct Report {
  int64_t made = 0;      // Unix seconds at the end of the build
  double seconds = 0;    // how long the build took
  uint64_t total_files = 0;
  uint64_t total_bytes = 0;
  std::optional<ReportBackup> backup;  // none without a destination
  std::vector<ReportLine> lines;
  // What the backup block's count was of (not sent): the plan's folders, and each folder it
  // listed in them as it found it.
  std::vector<std::filesystem::path> counted_plan;
  FolderStamps counted_folders;
};

nlohmann::ordered_json report_line_json(const ReportLine& line);
nlohmann::ordered_json report_json(const Report& report);

}  // namespace qv
