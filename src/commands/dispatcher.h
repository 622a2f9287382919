#pragma once
// The program's side of the script bridge: one command name and one JSON object of named
// arguments in, exactly one answer (a JSON value) or one refusal (a sentence) out.
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/app_state.h"

namespace qv {

// Receives the one outcome of a call: ok with its value, or a refusal whose value is a JSON string.
// Task commands call it from a pool thread; the shell marshals it back to the window's thread.
using Resolver = std::function<void(bool ok, nlohmann::ordered_json value)>;

struct CommandMessage {
  std::string name;
  nlohmann::ordered_json args = nlohmann::ordered_json::object();
  Resolver resolve;
};

// True when the name is a command of the table (the resolver is then called exactly once,
// at once for window commands, later from the pool for task commands); false for any other
// name, and the resolver is not called: the shell refuses with "Command {} not found".
bool dispatch_command(AppState& state, CommandMessage message);

}  // namespace qv
