/*
 * Turns one tab-separated line into a typed command. The fields are views into the line, and
 * parse_command copies those it keeps into strings, so the command outlives the line.
 */
#include "helper/command_line.h"

#include <charconv>

namespace qv {

std::vector<std::string_view> split_fields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    std::size_t tab = line.find('\t');
    // Without a further tab, substr takes the whole rest, which becomes the last field.
    fields.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) return fields;
    line.remove_prefix(tab + 1);
  }
}

std::int64_t parse_index(std::string_view field) {
  constexpr std::int64_t kUnreadable = -1;
  std::string_view digits = field;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  // After one sign is dropped the rest must be digits, so "+-5" and "-" are refused here. An empty
  // field also stops here, before front() is called on it below.
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return kUnreadable;
  }
  // from_chars takes a "-" but not a "+", so it reads the plus-less text.
  std::string_view text = field.front() == '+' ? digits : field;
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return kUnreadable;
  return value;
}

HelperCommand parse_command(std::string_view line) {
  std::vector<std::string_view> fields = split_fields(line);
  const std::string_view word = fields.front();
  // Extra fields are ignored, while a "get" with fewer than five falls through to IgnoredLine.
  if (word == "get" && fields.size() >= 5) {
    return GetCommand{std::string(fields[1]), parse_index(fields[2]), std::string(fields[3]),
                      std::string(fields[4])};
  }
  if (word == "rescan" && fields.size() >= 2) return RescanCommand{std::string(fields[1])};
  if (word == "quit") return QuitCommand{};
  return IgnoredLine{};
}

}  // namespace qv
