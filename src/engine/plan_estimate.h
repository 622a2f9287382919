#pragma once
// What a first backup of a plan copies, counted by the backup's own walk of the plan's sources, so
// the estimate and the backup never differ on what they cover: the loose and hidden files at the top
// of the home folder, junk, links, files kept only online and the backup folder itself.
#include <cstdint>
#include <optional>

#include <nlohmann/json.hpp>

#include "app/settings.h"

namespace qv {

struct PlanEstimate {
  uint64_t files = 0;
  uint64_t bytes = 0;
};

// `plan` says what to back up (mode, picked, extra, cloud_fetch); the backup folder of `dest`, when
// there is one, is kept out of the walk as the backup keeps it out. Never fails: what cannot be read
// counts as nothing.
PlanEstimate estimate_plan(const Settings& plan, const std::optional<Dest>& dest);

// {bytes, files}, as a folder's measure reads.
nlohmann::ordered_json plan_estimate_json(const PlanEstimate& estimate);

}  // namespace qv
