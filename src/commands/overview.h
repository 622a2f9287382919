#pragma once
// The overview: everything the page needs for its header, Home screen and gates, in one answer.
// Nothing is cached here; every call reads the settings, history and terms from disk again.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/history.h"
#include "commands/overview_warnings.h"
#include "app/settings.h"
#include "app/system_info.h"
#include "engine/scan/left_out_names.h"
#include "schedule/schedule_rules.h"
#include "updates/update_status.h"

namespace qv {

struct DestinationState {
  bool present = false;
  uint64_t total = 0;
  uint64_t free = 0;
  std::string folder;  // the backup folder path as text
  bool exists = false;
  uint64_t used = 0;          // the last measured figure; 0 while none is known
  int64_t used_at = 0;        // when `used` was measured (Unix seconds); 0: not measured yet
  bool used_measuring = false;  // a newer figure is being measured
};

struct Overview {
  std::string platform = "mac";
  SystemInfo pc;
  std::string version;
  Settings settings;
  std::optional<DestinationState> dest;
  uint64_t c_total = 0;
  uint64_t c_free = 0;
  std::optional<Run> last;
  // `last` failed because the place could not be reached then; the page tells it in the past
  // once the place is back.
  bool last_place_away = false;
  // `last` failed because the drive was locked (read-only) then, and whether it still is now: the
  // page tells the run in the past and the drive as it is.
  bool last_drive_locked = false;
  bool drive_locked_now = false;
  std::optional<Run> last_ok;
  std::vector<Warning> warnings;
  std::vector<std::string> skip;
  bool terms_needed = false;
  uint32_t terms_version = 0;
  UpdateStatus update;
  // The newest good run into the current destination (by its root): what protects the files now.
  std::optional<Run> place_last_ok;
  // What the scheduler decides the next file backup by, for the page's "Next backup".
  BackupRuns backup_runs;
  // What the last backup into the current backup folder left out: each needs a look.
  std::vector<LeftOutName> left_out;
};

// Never fails: every source falls back to its default. May block on a share's re-mount, never on a
// walk of the backup folder (its size is measured in the background).
Overview build_overview();

nlohmann::ordered_json overview_json(const Overview& overview);

}  // namespace qv
