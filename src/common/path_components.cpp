/*
 * Splits paths into component lists and compares them as text, so links and ".." are not resolved;
 * only the existence check asks the file system.
 */
#include "common/path_components.h"

#include <sys/stat.h>

#include <vector>

namespace qv {

std::vector<std::filesystem::path> split_components(const std::filesystem::path& path) {
  std::vector<std::filesystem::path> parts;
  for (const auto& part : path)
    if (!part.empty() && part != ".") parts.push_back(part);
  return parts;
}

bool same_components(const std::filesystem::path& a, const std::filesystem::path& b) {
  return split_components(a) == split_components(b);
}

bool within_components(const std::filesystem::path& inner, const std::filesystem::path& outer) {
  auto in = split_components(inner), out = split_components(outer);
  // Keeps in[i] below within range: "/a" has two components, "/" and "a", so it cannot lie within
  // "/a/b", which has three.
  if (in.size() < out.size()) return false;
  for (size_t i = 0; i < out.size(); ++i)
    if (in[i] != out[i]) return false;
  return true;
}

bool entry_exists(const std::filesystem::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace qv
