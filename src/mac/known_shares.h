#pragma once
// The record of which mount path belongs to which network share ("network-folders.json" in the
// application data folder), so that a share can be mounted again when its folder is missing.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

struct KnownShare {
  std::string server;
  std::string share;
  bool operator==(const KnownShare&) const = default;
};

struct Known {
  std::map<std::string, KnownShare> shares;  // mount path -> share
};

std::filesystem::path network_folders_path();

// Nothing when the text is not exactly one object with one "shares" object whose values are
// pairs of strings [server, share]; a mount path given twice takes the later value.
std::optional<Known> parse_known_shares(std::string_view text);
// The file's form: two-space indentation, no line feed at the end.
std::string known_shares_text(const Known& known);

// Empty when the file is missing or unreadable.
Known load_known_shares();

// Sets the entry of the mount path and rewrites the file atomically. Writers are serialised,
// and an unreadable file is kept aside before it is replaced. Returns "" or the system's error text.
std::string remember_known_share(const std::string& mount_path, const KnownShare& share);

}  // namespace qv
