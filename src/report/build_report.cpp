#include "report/build_report.h"

#include "app/settings.h"
#include "report/backup_block.h"
#include "report/cloud_lines.h"
#include "report/drive_lines.h"
#include "report/email_lines.h"
#include "report/home_folder_lines.h"
#include "report/phone_lines.h"
#include "report/quickbooks_lines.h"
#include "report/report_context.h"
#include "report/report_phones.h"

namespace qv {

namespace {

ReportLine closing_note() {
  ReportLine line("note", "info", "Photos and email kept only on the internet",
                  "Not on this PC, so not in this backup");
  line.text =
      "Photos kept only in Google Photos or iCloud on the web, and email kept only in Gmail on the web, are not on "
      "this PC. Google, Apple or the mail company keeps those.";
  return line;
}

}  // namespace

Report build_report(bool job_running, const ReportClock& clock) {
  const auto started = clock.monotonic();
  const ReportContext context(load_settings(), clock);
  Report report;
  add_home_folder_lines(context, report.lines);
  add_cloud_lines(context, report.lines);
  add_email_lines(context, report.lines);
  add_quickbooks_lines(context, report.lines);
  add_phone_lines(context, report_phones(), report.lines);
  add_drive_lines(context, report.lines);
  add_backup_block(context.settings, job_running, report);
  report.lines.push_back(closing_note());
  report.made = clock.unix_secs();
  report.seconds = std::chrono::duration<double>(clock.monotonic() - started).count();
  return report;
}

}  // namespace qv
