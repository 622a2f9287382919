#pragma once
// Semantic versions ("1.2.3", "1.2.3-beta.1", build metadata ignored) in their order of precedence.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

struct SemanticVersion {
  unsigned long long major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers; empty for a release
};

// Nothing when the text is not a semantic version (a leading "v" is allowed).
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

// Negative, zero or positive as a precedes, equals or follows b.
int compare_versions(const SemanticVersion& a, const SemanticVersion& b);

}  // namespace qv
