/*
 * Holds the helpers that fill a ReportLine and the functions that turn a finished Report into
 * JSON. report_json converts each line through report_line_json and the optional backup through
 * backup_json. The ordered JSON type keeps the keys in the order written here.
 */
#include "report/report.h"

namespace qv {

using ojson = nlohmann::ordered_json;

// Inside the parentheses each name means the parameter, not the member, so the arguments are moved
// into the fields.
ReportLine::ReportLine(std::string section, std::string kind, std::string title, std::string summary)
    : section(std::move(section)), kind(std::move(kind)), title(std::move(title)), summary(std::move(summary)) {}

// Facts keep the order of the calls, and a label may repeat, as "Phone photos" does when several
// libraries hold files.
void ReportLine::add_fact(std::string fact_label, std::string value) {
  if (value.empty()) return;
  facts.emplace_back(std::move(fact_label), std::move(value));
}

// Replaces all three fields together, so a line has at most one action.
void ReportLine::set_action(std::string new_action, std::string new_arg, std::string new_label) {
  action = std::move(new_action);
  arg = std::move(new_arg);
  label = std::move(new_label);
}

ojson report_line_json(const ReportLine& line) {
  ojson facts = ojson::array();
  // Each fact becomes a two-item array such as ["Outlook", "Closed"]; an object keyed by label
  // could not keep repeated labels.
  for (const auto& [label, value] : line.facts) facts.push_back(ojson::array({label, value}));
  return {{"section", line.section}, {"kind", line.kind},     {"title", line.title},
          {"summary", line.summary}, {"text", line.text},     {"facts", std::move(facts)},
          {"path", line.path},       {"action", line.action}, {"arg", line.arg},
          {"label", line.label},     {"left_out", line.left_out}};
}

namespace {

ojson backup_json(const ReportBackup& backup) {
  return {{"name", backup.name},
          {"path", backup.path},
          {"place", backup.place},
          {"present", backup.present},
          {"exists", backup.exists},
          {"used", backup.used},
          {"free", backup.free},
          {"last_ok", backup.last_ok},
          {"next_files", backup.next_files},
          {"next_bytes", backup.next_bytes},
          {"fetch_files", backup.fetch_files},
          {"fetch_bytes", backup.fetch_bytes},
          {"compared", backup.compared}};
}

}  // namespace

ojson report_json(const Report& report) {
  ojson lines = ojson::array();
  for (const auto& line : report.lines) lines.push_back(report_line_json(line));
  // The "backup" key is present even without a backup, with null as its value.
  return {{"made", report.made},
          {"seconds", report.seconds},
          {"total_files", report.total_files},
          {"total_bytes", report.total_bytes},
          {"backup", report.backup ? backup_json(*report.backup) : ojson(nullptr)},
          {"lines", std::move(lines)}};
}

}  // namespace qv
