#pragma once
// The report's lines for other drives that hold folders the backup does not cover.
#include <vector>

#include "report/report.h"
#include "report/report_context.h"

namespace qv {

void add_drive_lines(const ReportContext& context, std::vector<ReportLine>& lines);

}  // namespace qv
