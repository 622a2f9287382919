/*
 * Finds where a share is mounted by running the mount program and reading its output line by line.
 * match_share_mount prepares the wanted names once, then mount_path_of_line splits each line into
 * host, share and path, and the first line that fits gives the answer.
 */
#include "mac/share_mounts.h"

#include <algorithm>
#include <chrono>

#include "common/process_runner.h"
#include "common/text.h"
#include "mac/share_address.h"

namespace qv {

namespace {

constexpr std::chrono::seconds kMountListTimeLimit{10};

// "10.0.0.5" or an IPv6 literal: a shorter run of numbers is a different machine, not a short name.
bool is_numeric_address(std::string_view name) {
  if (name.find(':') != std::string_view::npos || name.starts_with('[')) return true;
  return !name.empty() &&
         std::all_of(name.begin(), name.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

bool is_name_with_domain_of(std::string_view longer, std::string_view shorter) {
  // The size test comes first so that the index stays in range. "nas.local" fits "nas" because a
  // dot follows the shared start; "nas2.local" does not.
  return longer.size() > shorter.size() && longer.starts_with(shorter) && longer[shorter.size()] == '.';
}

bool host_matches(std::string_view host, std::string_view server) {
  if (host == server) return true;
  if (is_numeric_address(host) || is_numeric_address(server)) return false;
  return is_name_with_domain_of(host, server) || is_name_with_domain_of(server, host);
}

// The caller passes server and share in lower case, the share with its spaces as "%20"; only the
// line's own side is lowered here.
std::optional<std::string> mount_path_of_line(std::string_view line, std::string_view server,
                                              std::string_view share) {
  if (!line.starts_with("//")) return std::nullopt;
  line.remove_prefix(2);
  // Spaces in the source are written as "%20", so the first " on " ends it, even if the mount path
  // contains another.
  size_t on = line.find(" on ");
  if (on == std::string_view::npos) return std::nullopt;
  std::string_view source = line.substr(0, on);
  std::string_view remainder = line.substr(on + 4);

  size_t slash = source.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::string_view host_part = source.substr(0, slash);
  // The last "@" ends the login, so a user name that holds one itself is still removed whole.
  size_t at = host_part.rfind('@');
  if (at != std::string_view::npos) host_part.remove_prefix(at + 1);
  if (!host_matches(lower_unicode(host_part), server)) return std::nullopt;
  if (lower_unicode(source.substr(slash + 1)) != share) return std::nullopt;

  // The last " (" opens the options, so "/Volumes/Files (old) (smbfs, nodev)" gives
  // "/Volumes/Files (old)".
  size_t options = remainder.rfind(" (");
  return std::string(options == std::string_view::npos ? remainder : remainder.substr(0, options));
}

}  // namespace

std::optional<std::string> match_share_mount(std::string_view mount_table, std::string_view server,
                                             std::string_view share) {
  std::string wanted_server = lower_unicode(server);
  std::string wanted_share = escape_spaces_for_url(lower_unicode(share));
  size_t start = 0;
  while (start < mount_table.size()) {
    size_t end = mount_table.find('\n', start);
    if (end == std::string_view::npos) end = mount_table.size();
    std::string_view line = mount_table.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (auto path = mount_path_of_line(line, wanted_server, wanted_share)) return path;
    start = end + 1;
  }
  return std::nullopt;
}

std::optional<std::string> find_share_mount(std::string_view server, std::string_view share) {
  ProgramRun run;
  run.program = "/sbin/mount";
  run.time_limit = kMountListTimeLimit;
  ProgramResult result = run_program(run);
  // After a timeout the output may be incomplete, so it is not searched and the share counts as
  // not found.
  if (!result.started || result.timed_out) return std::nullopt;
  return match_share_mount(utf8_lossy(result.out), server, share);
}

}  // namespace qv
