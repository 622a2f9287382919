/*
 * Parses version texts and orders the results. The parser cuts off build metadata, then the
 * pre-release, and splits what is left into exactly three numbers. The comparison relies on the
 * parser having refused leading zeros.
 */
#include "updates/version_order.h"

#include <charconv>

namespace qv {

namespace {

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// A numeric part: digits only, no leading zero (except "0" itself).
std::optional<unsigned long long> number_part(std::string_view s) {
  if (!all_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  unsigned long long value = 0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  // A number too large for the type makes the version invalid instead of wrapping round.
  if (error != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return value;
}

bool identifier_ok(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    if (!ok) return false;
  }
  // Only all-digit identifiers may not start with a zero: "01" fails, "0" and "0a" pass.
  return !(all_digits(s) && s.size() > 1 && s[0] == '0');
}

// Keeps empty parts, so callers can refuse them: "1..2" gives "1", "" and "2". The parts are views
// into the caller's text.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    const size_t at = s.find(sep, start);
    parts.push_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

int compare_identifiers(std::string_view a, std::string_view b) {
  const bool a_num = all_digits(a), b_num = all_digits(b);
  if (a_num && b_num) {
    // Without leading zeros the longer number is the greater, so numbers of any length compare
    // without overflow: "9" precedes "10", which plain text order would reverse.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
  }
  if (a_num != b_num) return a_num ? -1 : 1;  // numeric identifiers come first
  return a.compare(b);
}

}  // namespace

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
  if (!text.empty() && text[0] == 'v') text.remove_prefix(1);
  // The plus is cut before the dash is sought, as metadata may hold a dash: "1.2.3+a-b" must not
  // gain a pre-release "b".
  if (const size_t plus = text.find('+'); plus != std::string_view::npos) {
    for (auto id : split(text.substr(plus + 1), '.'))
      if (id.empty()) return std::nullopt;
    text = text.substr(0, plus);
  }
  std::string_view pre;
  // The first dash ends the numbers and later ones belong to the pre-release: "1.2.3-a-b" gives
  // "a-b".
  if (const size_t dash = text.find('-'); dash != std::string_view::npos) {
    pre = text.substr(dash + 1);
    text = text.substr(0, dash);
    if (pre.empty()) return std::nullopt;
  }
  const auto core = split(text, '.');
  if (core.size() != 3) return std::nullopt;
  SemanticVersion v;
  const auto major = number_part(core[0]), minor = number_part(core[1]), patch = number_part(core[2]);
  if (!major || !minor || !patch) return std::nullopt;
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  if (!pre.empty()) {
    for (auto id : split(pre, '.')) {
      if (!identifier_ok(id)) return std::nullopt;
      v.pre_release.emplace_back(id);
    }
  }
  return v;
}

int compare_versions(const SemanticVersion& a, const SemanticVersion& b) {
  if (a.major != b.major) return a.major < b.major ? -1 : 1;
  if (a.minor != b.minor) return a.minor < b.minor ? -1 : 1;
  if (a.patch != b.patch) return a.patch < b.patch ? -1 : 1;
  // A release follows every pre-release of the same version.
  if (a.pre_release.empty() || b.pre_release.empty())
    return a.pre_release.empty() == b.pre_release.empty() ? 0 : (a.pre_release.empty() ? 1 : -1);
  // The first identifier that differs decides: beta.2 precedes beta.11, because 2 and 11 compare
  // as numbers.
  for (size_t i = 0; i < a.pre_release.size() && i < b.pre_release.size(); ++i)
    if (int c = compare_identifiers(a.pre_release[i], b.pre_release[i]); c != 0) return c < 0 ? -1 : 1;
  if (a.pre_release.size() == b.pre_release.size()) return 0;
  // When all shared identifiers are equal, the shorter list comes first: 1.0.0-alpha precedes
  // 1.0.0-alpha.1.
  return a.pre_release.size() < b.pre_release.size() ? -1 : 1;
}

}  // namespace qv
