/*
 * Decides whether a backup destination can be reached, mounting its network share if needed. A
 * path that exists is online at once; otherwise the known shares are searched for one that holds
 * it, and a mount is tried unless one failed recently or no login is stored. The callbacks for
 * this come from set_known_share_access, and until they are set a missing path counts as online.
 */
#include "engine/destination_online.h"

#include <sys/stat.h>

#include <memory>

#include "common/hook_slot.h"
#include "common/process_runner.h"
#include "engine/destination.h"
#include "mac/share_attempts.h"
#include "mac/system_volume.h"

namespace qv {
namespace {

constexpr int kMountTimeLimitSecs = 20;

HookSlot<std::shared_ptr<const KnownShareAccess>> known_share_access;

// c_str() would end at an embedded NUL, so stat would test a shorter path than the one given.
bool exists(const std::string& path) {
  struct stat st {};
  return path.find('\0') == std::string::npos && ::stat(path.c_str(), &st) == 0;
}

bool keychain_has_login(const std::string& server) {
  ProgramRun run;
  run.program = "/usr/bin/security";
  run.args = {"find-internet-password", "-s", server, "-r", "smb "};
  run.time_limit = std::chrono::seconds(30);
  ProgramResult result = run_program(run);
  return result.started && !result.timed_out && result.exit_code == 0;
}

}  // namespace

void set_known_share_access(KnownShareAccess access) {
  known_share_access.set(std::make_shared<const KnownShareAccess>(std::move(access)));
}

bool destination_online(const std::string& root) {
  if (exists(root)) return true;
  const std::shared_ptr<const KnownShareAccess> access = known_share_access.get();
  if (!access || !access->load_known_shares || !access->mount_share) return true;

  const std::pair<const std::string, std::pair<std::string, std::string>>* share = nullptr;
  // Kept in a local because share points into it until the end of the function.
  auto shares = access->load_known_shares();
  for (const auto& entry : shares)
    if (root == entry.first || root.starts_with(entry.first + "/")) {
      share = &entry;
      break;
    }
  if (!share) return true;
  const std::string& mount_path = share->first;
  if (access->seconds_since_failed_mount) {
    auto since = access->seconds_since_failed_mount(mount_path);
    if (since && *since < kMountRetryWait.count()) return false;
  }
  auto note = [&](bool failed) {
    if (access->note_mount_attempt) access->note_mount_attempt(mount_path, failed);
  };
  // Without a stored login no mount is tried, but it is noted as failed so the retry wait applies.
  if (!keychain_has_login(share->second.first)) {
    note(true);
    return false;
  }
  auto error = access->mount_share(share->second.first, share->second.second, kMountTimeLimitSecs);
  // A mount that succeeds is not enough: the destination folder inside the share must exist too.
  if (!error && exists(root)) {
    note(false);
    return true;
  }
  note(true);
  return false;
}

std::optional<VolumeSpace> dest_space(const Dest& dest) {
  if (!destination_online(dest.root)) return std::nullopt;
  auto space = volume_space(dest.root);
  // Checked again because destination_online also gives true for a missing path that belongs to no
  // known share.
  if (!space || !exists(dest.root)) return std::nullopt;
  if (is_drive(dest) && on_system_volume(dest.root)) return std::nullopt;
  return space;
}

}  // namespace qv
