#pragma once
// The "Next backup" line that the page must show, worked out from the scheduler's own rules
// (its decision, the latest and next slot, the wait after a backup) and worded the way the page
// words times, so e2e tests can compare.
#include <cstdint>
#include <optional>
#include <string>

#include "app/settings.h"
#include "schedule/schedule_rules.h"

namespace qv::test {

// now in Unix seconds, in the process's local time zone; runs as the scheduler counts them.
// `away_drive`: the label of the backup drive while it is not plugged in, when every round skips.
std::string expected_next_backup(const Settings& settings, int64_t now, const BackupRuns& runs,
                                 const std::optional<std::string>& away_drive = std::nullopt);

}  // namespace qv::test
