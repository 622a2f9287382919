#pragma once
// Builds the PC report from the settings, the disk, the running programs, the phones and the
// drives. Never fails: what cannot be read is left out or counted as far as it got.
#include "report/report.h"
#include "report/report_clock.h"

namespace qv {

Report build_report(bool job_running, const ReportClock& clock = system_report_clock());

}  // namespace qv
