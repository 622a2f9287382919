#include "updates/update_names_list.h"

#include <set>

namespace qv {

namespace {

// A name never holds "/", so this record is never a name.
constexpr std::string_view kEndMark{"/end\0", 5};

// The names an update may hold: those its archive may (one component, no NUL).
bool is_update_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

}  // namespace

std::string names_list_text(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) {
    text += name;
    text += '\0';
  }
  text += kEndMark;
  return text;
}

std::optional<std::vector<std::string>> read_names_list_text(std::string_view text) {
  if (text.size() > kMaxNamesListBytes || !text.ends_with(kEndMark)) return std::nullopt;
  text.remove_suffix(kEndMark.size());
  std::vector<std::string> names;
  std::set<std::string_view> seen;
  while (!text.empty()) {
    const size_t end = text.find('\0');
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view name = text.substr(0, end);
    if (!is_update_name(name) || !seen.insert(name).second) return std::nullopt;
    names.emplace_back(name);
    text.remove_prefix(end + 1);
  }
  if (names.empty()) return std::nullopt;
  return names;
}

}  // namespace qv
