#pragma once
// The report's lines for mail kept on this computer by Outlook and Thunderbird.
#include <vector>

#include "report/report.h"
#include "report/report_context.h"

namespace qv {

void add_email_lines(const ReportContext& context, std::vector<ReportLine>& lines);

}  // namespace qv
