#pragma once
// The report's lines for the folders that cloud storage apps keep on this computer.
#include <vector>

#include "report/report.h"
#include "report/report_context.h"

namespace qv {

void add_cloud_lines(const ReportContext& context, std::vector<ReportLine>& lines);

}  // namespace qv
