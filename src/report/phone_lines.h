#pragma once
// The report's lines for the phones: plugged in, waiting for an OK, only charging, or away.
#include <vector>

#include "report/report.h"
#include "report/report_context.h"
#include "report/report_phones.h"

namespace qv {

void add_phone_lines(const ReportContext& context, const std::vector<ReportPhone>& phones,
                     std::vector<ReportLine>& lines);

}  // namespace qv
