#pragma once
// What the update checker is doing, as the overview and check_updates_now show it.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace qv {

struct UpdateStatus {
  // "", "checking", "current", "downloading", "waiting", "installing", "error", or "unavailable"
  // (a build without a valid key for updates, which never asks for one)
  std::string state;
  std::string version;  // the update found; empty while checking, current or in error
  std::string message;  // the error text in the state "error", the reason in "unavailable"
  int64_t checked_at = 0;  // Unix seconds of the last answer of the updater component
  bool operator==(const UpdateStatus&) const = default;
};

nlohmann::ordered_json update_status_json(const UpdateStatus& status);

}  // namespace qv
