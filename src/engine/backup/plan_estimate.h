#pragma once
// What a first backup of a plan copies, counted by the backup's own walk of the plan's sources, so
// the estimate and the backup never differ on what they cover: the loose and hidden files at the top
// of the home folder, junk, links, files kept only online and the backup folder itself. With the
// backup's place there, also whether the next backup into it has room, by the backup's own rule.
#include <cstdint>
#include <optional>

#include <nlohmann/json.hpp>

#include "app/settings.h"
#include "engine/backup/backup_room.h"

namespace qv {

struct PlanRoom {
  BackupRoom verdict = BackupRoom::fits;
  uint64_t to_copy = 0;  // what the next backup into the place copies: less what it holds already
  uint64_t free = 0;
};

struct PlanEstimate {
  uint64_t files = 0;
  uint64_t bytes = 0;
  std::optional<PlanRoom> room;  // none without a place, or while it cannot be reached
};

// `plan` says what to back up (mode, picked, extra, cloud_fetch); the backup folder of `dest`, when
// there is one, is kept out of the walk as the backup keeps it out. Never fails: what cannot be read
// counts as nothing. Writes nothing.
PlanEstimate estimate_plan(const Settings& plan, const std::optional<Dest>& dest);

// {bytes, files, room}: room is null or {verdict, to_copy, kept_free, free, spare, shortfall}, the
// verdict "fits", "fits_once_older_copies_go" or "too_small", the shortfall the backup's own
// sentence when it is too small (else empty).
nlohmann::ordered_json plan_estimate_json(const PlanEstimate& estimate);

}  // namespace qv
