#pragma once
// The command lines the helper reads: "get", "rescan" and "quit", tab-separated.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qv {

struct GetCommand {
  std::string helper_id;
  std::int64_t index = -1;
  std::string folder;
  std::string file_name;
  bool operator==(const GetCommand&) const = default;
};
struct RescanCommand {
  std::string helper_id;
  bool operator==(const RescanCommand&) const = default;
};
struct QuitCommand {
  bool operator==(const QuitCommand&) const = default;
};
struct IgnoredLine {
  bool operator==(const IgnoredLine&) const = default;
};

using HelperCommand = std::variant<GetCommand, RescanCommand, QuitCommand, IgnoredLine>;

// Cuts at every TAB, keeping empty fields; an empty line is one empty field.
std::vector<std::string_view> split_fields(std::string_view line);
// A decimal integer with at most one leading "+" or "-"; anything else, or a value beyond the
// signed 64-bit range, reads as -1.
std::int64_t parse_index(std::string_view field);
// One line without its line end.
HelperCommand parse_command(std::string_view line);

}  // namespace qv
