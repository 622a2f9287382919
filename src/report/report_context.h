#pragma once
// What every part of one report build shares: the settings read once, the folders of the backup,
// the running programs, the default folders and the clocks.
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "app/settings.h"
#include "engine/place/backup_sources.h"
#include "engine/scan/left_out_names.h"
#include "report/report.h"
#include "report/report_clock.h"

namespace qv {

struct ReportContext {
  Settings settings;
  std::vector<std::filesystem::path> sources;  // the folders the backup covers
  std::vector<std::string> processes;          // lower-cased names of running programs
  std::vector<UserFolder> defaults;
  const ReportClock& clock;
  std::vector<LeftOutName> left_out;  // what the last backup into the backup folder left out

  ReportContext(Settings settings, const ReportClock& clock);

  bool in_backup(const std::string& path) const;
  // The files at or below the path that the last backup left out (a refused folder counts the
  // files in it).
  uint64_t left_out_below(const std::string& path) const;
  // The instant `limit` from now on the monotonic clock.
  std::chrono::steady_clock::time_point deadline(std::chrono::seconds limit) const;
  // The path of the default folder with that exact name, or empty.
  std::string default_folder(std::string_view name) const;
};

// The fact "In the backup": "Yes" or "No".
void add_backup_fact(ReportLine& line, bool in);
// When the folder is not in the backup, offers to add it.
void offer_add(ReportLine& line, bool in, const std::string& path);
// For a folder in the backup: the files in it that the last backup left out.
void add_left_out(const ReportContext& context, ReportLine& line, bool in);
// "ok" when in the backup, else "warn".
std::string ok_or_warn(bool in);

}  // namespace qv
