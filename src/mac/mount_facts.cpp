/*
 * Finds the mount that holds a path by matching the resolved path against the lines of
 * /proc/self/mountinfo, and takes the read-only flag from statvfs. mount_facts first looks for a
 * replacement source, which set_mount_facts_source installs under a mutex, and uses the system's
 * facts when there is none.
 */
#include "mac/mount_facts.h"

#include <sys/statvfs.h>

#include <array>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <vector>

#include "common/text.h"
#include "common/path_components.h"

namespace qv {
namespace fs = std::filesystem;
namespace {

using Source = std::function<std::optional<MountFacts>(const fs::path&)>;
std::mutex source_mutex;
// Shared ownership keeps a source alive for a call that is still using it when another thread
// replaces it.
std::shared_ptr<const Source> source_override;

constexpr std::array<std::string_view, 14> kNetworkTypes = {
    "nfs", "nfs4", "cifs", "smb3", "smbfs", "afpfs", "webdav", "davfs", "fuse.sshfs", "sshfs", "9p", "ceph",
    "glusterfs", "fuse.glusterfs"};

bool is_network_type(std::string_view type) {
  for (auto network : kNetworkTypes)
    if (type == network) return true;
  return false;
}

std::vector<std::string> split_spaces(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string field; in >> field;) fields.push_back(field);
  return fields;
}

// The /proc/self/mountinfo entry whose mount point holds `real` most closely (the last such
// line wins, as a later mount hides an earlier one on the same point).
std::optional<MountFacts> system_mount_facts(const fs::path& path) {
  std::error_code ec;
  // Mount points are compared with the real path, so links must be resolved first; a path that
  // does not exist ends here with nothing.
  fs::path real = fs::canonical(path, ec);
  if (ec) return std::nullopt;
  struct statvfs st {};
  if (::statvfs(real.c_str(), &st) != 0) return std::nullopt;

  std::ifstream info("/proc/self/mountinfo");
  std::optional<MountFacts> best;
  size_t best_depth = 0;
  for (std::string line; std::getline(info, line);) {
    auto fields = split_spaces(line);
    size_t dash = 0;
    // Six fixed fields come first, then a varying number of optional ones up to a lone "-". In "25
    // 1 8:1 / /data rw shared:5 - ext4 /dev/sda1 rw" the dash is field 7, so the type is field 8
    // and the source field 9. A dash of 0 means none was found.
    for (size_t i = 6; i < fields.size(); ++i)
      if (fields[i] == "-") {
        dash = i;
        break;
      }
    if (dash == 0 || dash + 2 >= fields.size()) continue;
    fs::path point(unescape_mount_field(fields[4]));
    if (!within_components(real, point)) continue;
    size_t depth = std::distance(point.begin(), point.end());
    // Only a shallower point is passed over; an equal one replaces the earlier. For "/data/x",
    // "/data" (depth 2) beats "/" (depth 1) in either order.
    if (best && depth < best_depth) continue;
    best_depth = depth;
    MountFacts facts;
    facts.mount_point = path_text(point);
    facts.fs_type = fields[dash + 1];
    facts.source = unescape_mount_field(fields[dash + 2]);
    best = facts;
  }
  if (!best) return std::nullopt;
  best->read_only = (st.f_flag & ST_RDONLY) != 0;
  best->local = !is_network_type(best->fs_type);
  return best;
}

}  // namespace

std::optional<MountFacts> mount_facts(const fs::path& path) {
  std::shared_ptr<const Source> source;
  {
    std::lock_guard lock(source_mutex);
    source = source_override;
  }
  // Called after the lock is released, so a slow source does not block other threads.
  return source ? (*source)(path) : system_mount_facts(path);
}

void set_mount_facts_source(Source source) {
  std::lock_guard lock(source_mutex);
  source_override = source ? std::make_shared<const Source>(std::move(source)) : nullptr;
}

std::string unescape_mount_field(std::string_view field) {
  auto octal = [&](size_t k) { return k < field.size() && field[k] >= '0' && field[k] <= '7'; };
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    // "\040" gives 0*64 + 4*8 + 0 = 32, a space. A backslash without three octal digits behind it
    // is copied as it stands, and decoded text is not decoded again.
    if (field[i] == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
      out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
      i += 3;
      continue;
    }
    out += field[i];
  }
  return out;
}

}  // namespace qv
