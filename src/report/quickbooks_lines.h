#pragma once
// The report's lines for QuickBooks company files found near the top of Desktop and Documents.
#include <vector>

#include "report/report.h"
#include "report/report_context.h"

namespace qv {

void add_quickbooks_lines(const ReportContext& context, std::vector<ReportLine>& lines);

}  // namespace qv
