#pragma once
// Reads a call's JSON arguments against an entry's parameters, in order; the first one that is
// missing or ill-typed gives the refusal "invalid args `{param}` for command `{name}`: {problem}".
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "app/command.h"

namespace qv {

std::variant<Arguments, std::string> read_arguments(const CommandEntry& entry, const nlohmann::ordered_json& args);

}  // namespace qv
