#pragma once
// Reads a call's JSON arguments against an entry's parameters, in order; the first one that is
// missing or ill-typed gives the refusal "invalid args `{param}` for command `{name}`: {problem}".
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "commands/command.h"

namespace qv {

// "invalid args `{param}` for command `{command}`: {problem}"
std::string invalid_args_text(std::string_view param, std::string_view command, std::string_view problem);

// "invalid command name: {problem}" for a call whose name is not a string: the reader's problem with
// the name when it had one, else what the name is instead.
std::string invalid_name_text(const nlohmann::ordered_json& name, std::string_view reading_problem);

std::variant<Arguments, std::string> read_arguments(const CommandEntry& entry, const nlohmann::ordered_json& args);

}  // namespace qv
