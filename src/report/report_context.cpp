/*
 * Gathers what one report build shares, so that its parts judge folders by one reading of the
 * settings. The constructor fills the context, and its methods then answer from those stored
 * values without changing them. The free functions put such answers on a report line; their `in`
 * is worked out by the caller.
 */
#include "report/report_context.h"

#include "common/path_components.h"
#include "engine/backup_folder/destination.h"
#include "mac/cloud_folders.h"
#include "report/report_text.h"

namespace qv {

// Members are filled in the order they are declared, so `settings` must stay declared before
// `sources` and `left_out`, which read it. The clock is kept by reference and must outlive the
// context.
ReportContext::ReportContext(Settings chosen, const ReportClock& report_clock)
    : settings(std::move(chosen)),
      sources(folders_to_back_up(settings)),
      processes(running_processes()),
      defaults(default_folders()),
      clock(report_clock),
      left_out(settings.dest ? left_out_of(backup_folder_path(*settings.dest)) : std::vector<LeftOutName>{}) {}

bool ReportContext::in_backup(const std::string& path) const { return is_in_sources(sources, path); }

uint64_t ReportContext::left_out_below(const std::string& path) const {
  uint64_t files = 0;
  for (const LeftOutName& name : left_out)
    if (within_components(name.source, path)) files += name.files;
  return files;
}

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

// The line's path must be set before this call, because the count is taken from it. Outside the
// backup `left_out` stays as it was.
void add_left_out(const ReportContext& context, ReportLine& line, bool in) {
  if (in) line.left_out = context.left_out_below(line.path);
}

std::string ok_or_warn(bool in) { return in ? "ok" : "warn"; }

}  // namespace qv
