/*
 * Writes the names as one byte string and reads them back, refusing the whole text at the first
 * thing that does not fit. A name "a" without an identity and a "b" with one give "a", NUL, "b/",
 * the identity, NUL, and then the end mark.
 */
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

// Names are written as they come: one that holds "/" or a NUL would not read back as the same
// name.
std::string names_list_text(const std::vector<ListedName>& names) {
  std::string text;
  for (const ListedName& listed : names) {
    text += listed.name;
    if (listed.identity) text += "/" + identity_text(*listed.identity);
    text += '\0';
  }
  text += kEndMark;
  return text;
}

std::optional<std::vector<ListedName>> read_names_list_text(std::string_view text) {
  if (text.size() > kMaxNamesListBytes || !text.ends_with(kEndMark)) return std::nullopt;
  text.remove_suffix(kEndMark.size());
  std::vector<ListedName> names;
  std::set<std::string_view> seen;
  while (!text.empty()) {
    const size_t end = text.find('\0');
    // Bytes left over without a NUL are no whole record.
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view record = text.substr(0, end);
    const size_t slash = record.find('/');
    // Without a slash, npos makes substr take the whole record.
    const std::string_view name = record.substr(0, slash);
    // An end mark in the middle reads as a record with an empty name, so it is refused here. The
    // views in seen stay valid because text only moves along the caller's bytes.
    if (!is_update_name(name) || !seen.insert(name).second) return std::nullopt;
    ListedName listed{std::string(name), std::nullopt};
    if (slash != std::string_view::npos) {
      listed.identity = read_identity_text(record.substr(slash + 1));
      if (!listed.identity) return std::nullopt;
    }
    names.push_back(std::move(listed));
    text.remove_prefix(end + 1);
  }
  // The end mark alone, which names_list_text writes for no names, is refused.
  if (names.empty()) return std::nullopt;
  return names;
}

}  // namespace qv
