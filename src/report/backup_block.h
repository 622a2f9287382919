#pragma once
// The report's backup block: where the backup is, whether it is there, how full, the last good run
// and an estimate of what the next backup would copy.
#include "app/settings.h"
#include "report/report.h"

namespace qv {

// Fills report.backup when the settings have a destination; with the destination there and no job
// running, also the estimate and the report's totals. Deletes nothing in the backup folder.
void add_backup_block(const Settings& settings, bool job_running, Report& report);

}  // namespace qv
