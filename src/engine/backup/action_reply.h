#pragma once
// The answer of the commands that change the destination: an outcome, a status word, one
// sentence and the backup folder's path.
#include <string>

#include <nlohmann/json.hpp>

namespace qv {

struct ActionReply {
  bool ok = false;
  std::string status;
  std::string message;
  std::string folder;  // "" when ok is false

  static ActionReply failure(std::string message) { return {false, "error", std::move(message), ""}; }
};

// {"ok", "status", "message", "folder"} in this order.
nlohmann::ordered_json write_action_reply(const ActionReply& reply);

}  // namespace qv
