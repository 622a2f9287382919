#pragma once
// The data_report command: the PC report, built afresh at most every 600 seconds unless forced, or
// when a folder of the plan changed since its count.
#include <nlohmann/json.hpp>

#include "app/app_state.h"
#include "report/report_clock.h"

namespace qv {

// Answers the cached report when it is younger than 600 seconds, the plan's folders it counted are
// as they were (their times read again: nothing is listed) and `force` is false; otherwise
// builds a new one (on the caller's thread: run it on the task pool) and caches it.
nlohmann::ordered_json data_report(bool force, AppState& state, const ReportClock& clock = system_report_clock());

}  // namespace qv
