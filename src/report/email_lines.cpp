/*
 * Builds at most two lines, one for Outlook and one for Thunderbird. A mail folder that exists is
 * measured with walk_folder_timed, then context.in_backup on its path decides the line's kind, its
 * backup fact and the offer to add it. The line for mail kept on a server is tried only when no
 * ".pst" line came out, so Outlook never gets two lines.
 */
#include "report/email_lines.h"

#include <algorithm>
#include <system_error>

#include "app/format_bytes.h"
#include "common/platform_roots.h"
#include "common/text.h"
#include "common/fold_case.h"
#include "report/folder_walk.h"
#include "report/report_text.h"

namespace qv {
namespace fs = std::filesystem;

namespace {

constexpr std::chrono::seconds kMailLimit{5};

// The error_code overload does not throw, so a folder that cannot be checked counts as absent and
// its line is dropped.
bool folder_exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

// Outlook's own mail files (".pst") in Documents/Outlook Files; nothing when there are none.
std::optional<ReportLine> outlook_files_line(const ReportContext& context) {
  std::string documents = context.default_folder("Documents");
  if (documents.empty()) return std::nullopt;
  fs::path folder = fs::path(documents) / "Outlook Files";
  if (!folder_exists(folder)) return std::nullopt;
  FolderTotals totals = walk_folder_timed(folder, "pst", context.deadline(kMailLimit), context.clock);
  if (totals.files == 0) return std::nullopt;

  // The whole process name must match in lower case. A running Outlook changes both the kind and
  // the advice below.
  const bool open = std::find(context.processes.begin(), context.processes.end(), "outlook.exe") !=
                    context.processes.end();
  const std::string path = path_text(folder);
  const bool in = context.in_backup(path);
  std::string files = totals.files == 1 ? "1 mail file" : with_commas(totals.files) + " mail files";
  // "ok" needs both conditions: a folder that is in the backup still gets "warn" while Outlook is
  // open.
  ReportLine line("email", in && !open ? "ok" : "warn", "Outlook email", files + " · " + format_bytes(totals.bytes));
  line.path = path;
  add_backup_fact(line, in);
  line.add_fact("Holds", "Email, contacts and calendar");
  if (totals.newest > 0) line.add_fact("Last changed", day_text(totals.newest, context.clock.unix_secs()));
  line.add_fact("Outlook", open ? "Open now" : "Closed");
  if (open) line.text = "Close Outlook before a backup so its mail file can be copied.";
  offer_add(line, in, path);
  return line;
}

// Outlook keeps only a cache (".ost") when the mail lives on the mail company's server.
bool outlook_keeps_server_mail() {
  std::error_code ec;
  // If the folder cannot be opened, ec is set and the loop body never runs, so the answer is
  // false. An error while stepping on ends the loop the same way.
  fs::directory_iterator it(application_support_folder() / "Microsoft" / "Outlook", ec);
  for (fs::directory_iterator end; !ec && it != end; it.increment(ec))
    if (lower_text(path_text(it->path().filename())).ends_with(".ost")) return true;
  return false;
}

// The kind is "info", and neither path nor action is set, because there is no folder here to add.
ReportLine outlook_server_line() {
  ReportLine line("email", "info", "Outlook email", "Kept by your mail company");
  line.text =
      "Outlook keeps this email on the mail company's server (such as Microsoft 365, Outlook.com or Gmail). "
      "The copy on this PC is only a cache, so there is nothing to back up. "
      "It all comes back when you sign in to Outlook again.";
  return line;
}

std::optional<ReportLine> thunderbird_line(const ReportContext& context) {
  fs::path folder = application_support_folder() / "Thunderbird" / "Profiles";
  if (!folder_exists(folder)) return std::nullopt;
  // With no extension given, every file that is not junk counts. Unlike the Outlook line, this one
  // appears even when the total is 0 bytes.
  FolderTotals totals = walk_folder_timed(folder, std::nullopt, context.deadline(kMailLimit), context.clock);
  const std::string path = path_text(folder);
  const bool in = context.in_backup(path);
  ReportLine line("email", ok_or_warn(in), "Thunderbird email", format_bytes(totals.bytes));
  line.path = path;
  add_backup_fact(line, in);
  offer_add(line, in, path);
  return line;
}

}  // namespace

void add_email_lines(const ReportContext& context, std::vector<ReportLine>& lines) {
  // The order matters: a PC with both ".pst" and ".ost" files gets the line about the files that
  // can be backed up.
  if (auto line = outlook_files_line(context))
    lines.push_back(std::move(*line));
  else if (outlook_keeps_server_mail())
    lines.push_back(outlook_server_line());
  if (auto line = thunderbird_line(context)) lines.push_back(std::move(*line));
}

}  // namespace qv
