#pragma once
// The report's lines for the default folders of the home folder, and the warning about files that
// are kept only online and so left out of the backup.
#include <vector>

#include "report/report.h"
#include "report/report_context.h"

namespace qv {

void add_home_folder_lines(const ReportContext& context, std::vector<ReportLine>& lines);

}  // namespace qv
