/*
 * Turns the JSON sent with a call into typed values that a command body can ask for by name.
 * read_arguments walks the entry's parameters, looks up each one and has read_parameter convert
 * it; a variant brings back either the value or a text of what is wrong, which invalid_args_text
 * then wraps into the full sentence. Keys that the entry does not declare are not looked at, so
 * extra arguments cause no refusal.
 */
#include "commands/argument_reader.h"

#include <cstdint>

#include "app/record_fields.h"

namespace qv {

using ojson = nlohmann::ordered_json;

namespace {

// Only numbers are quoted with their value, since a number can have the right type and still be
// out of range: -1 for a u32 gives "found the number -1".
std::string found_kind(const ojson& value) {
  switch (value.type()) {
    case ojson::value_t::null: return "null";
    case ojson::value_t::boolean: return "a boolean";
    case ojson::value_t::string: return "a string";
    case ojson::value_t::number_integer:
    case ojson::value_t::number_unsigned:
    case ojson::value_t::number_float: return "the number " + value.dump();
    case ojson::value_t::array: return "a list";
    case ojson::value_t::object: return "an object";
    default: return "something else";
  }
}

// Reads one parameter, or gives the description of what is wrong with it.
std::variant<Arguments::Value, std::string> read_parameter(ParamKind kind, const ojson& value) {
  switch (kind) {
    case ParamKind::text:
      if (value.is_string()) return Arguments::Value(value.get<std::string>());
      return "expected a string, found " + found_kind(value);
    case ParamKind::flag:
      if (value.is_boolean()) return Arguments::Value(value.get<bool>());
      return "expected true or false, found " + found_kind(value);
    case ParamKind::u32: {
      uint32_t n = 0;
      if (read_field(&value, n)) return Arguments::Value(n);
      return "expected a whole number from 0 to 4294967295, found " + found_kind(value);
    }
    case ParamKind::optional_text:
      // Both cases are wrapped in std::optional on purpose: a bare string would land in the
      // variant's std::string alternative, and Arguments::optional_text would then throw.
      if (value.is_null()) return Arguments::Value(std::optional<std::string>());
      if (value.is_string()) return Arguments::Value(std::optional<std::string>(value.get<std::string>()));
      return "expected a string or null, found " + found_kind(value);
    case ParamKind::settings:
      if (auto settings = settings_from_json(value)) return Arguments::Value(std::move(*settings));
      return std::string("not a valid settings record (a value of the wrong type or out of range)");
  }
  return std::string("unknown parameter kind");
}

}  // namespace

std::string invalid_args_text(std::string_view param, std::string_view command, std::string_view problem) {
  return "invalid args `" + std::string(param) + "` for command `" + std::string(command) + "`: " + std::string(problem);
}

std::string invalid_name_text(const ojson& name, std::string_view reading_problem) {
  // A problem met while reading the name wins over its JSON type, which alone would not tell what
  // went wrong.
  const std::string problem =
      reading_problem.empty() ? "expected a string, found " + found_kind(name) : std::string(reading_problem);
  return "invalid command name: " + problem;
}

std::variant<Arguments, std::string> read_arguments(const CommandEntry& entry, const ojson& args) {
  Arguments arguments;
  for (const Param& param : entry.params) {
    const std::string name(param.name);
    std::string problem;
    // Tested inside the loop, so an entry without parameters accepts arguments of any JSON type,
    // null included.
    if (!args.is_object()) {
      problem = "the arguments are not an object";
    } else if (const auto found = args.find(name); found == args.end()) {
      problem = "missing value";
    } else {
      auto read = read_parameter(param.kind, *found);
      if (auto* value = std::get_if<Arguments::Value>(&read)) {
        arguments.add(param.name, std::move(*value));
        // Skips the return at the end of the loop body, which is reached only with a problem set.
        continue;
      }
      problem = std::get<std::string>(read);
    }
    return invalid_args_text(name, entry.name, problem);
  }
  return arguments;
}

}  // namespace qv
