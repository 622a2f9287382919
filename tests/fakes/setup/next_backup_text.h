#pragma once
// The "Next backup" line that the page must show, worked out from the scheduler's own rules
// (latest and next slot) and worded the way the page words times, so e2e tests can compare.
#include <cstdint>
#include <optional>
#include <string>

#include "app/settings.h"

namespace qv::test {

// now and last_ok in Unix seconds, in the process's local time zone; last_ok absent = no good run.
std::string expected_next_backup(const Settings& settings, int64_t now, std::optional<int64_t> last_ok);

}  // namespace qv::test
