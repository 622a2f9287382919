#include "report/report_context.h"

#include "mac/cloud_folders.h"
#include "report/report_text.h"

namespace qv {

ReportContext::ReportContext(Settings chosen, const ReportClock& report_clock)
    : settings(std::move(chosen)),
      sources(folders_to_back_up(settings)),
      processes(running_processes()),
      defaults(default_folders()),
      clock(report_clock) {}

bool ReportContext::in_backup(const std::string& path) const { return is_in_sources(sources, path); }

std::chrono::steady_clock::time_point ReportContext::deadline(std::chrono::seconds limit) const {
  return clock.monotonic() + limit;
}

std::string ReportContext::default_folder(std::string_view name) const {
  for (const auto& folder : defaults)
    if (folder.name == name) return folder.path;
  return "";
}

void add_backup_fact(ReportLine& line, bool in) { line.add_fact("In the backup", in ? "Yes" : "No"); }

void offer_add(ReportLine& line, bool in, const std::string& path) {
  if (!in) line.set_action("add", path, "Add it");
}

std::string ok_or_warn(bool in) { return in ? "ok" : "warn"; }

}  // namespace qv
