/*
 * Decides whether a destination's root is really the chosen place, comparing devices because a
 * leftover folder can stand at the same path. A root inside a remembered share is looked up
 * through the installed access hooks, and destination_online may mount that share again.
 * dest_space runs that step first, then reads the space and judges the root with is_chosen_place,
 * which mounts nothing.
 */
#include "engine/backup_folder/destination_online.h"

#include <memory>

#include "common/hook_slot.h"
#include "common/process_runner.h"
#include "engine/backup_folder/destination.h"
#include "mac/share_attempts.h"
#include "mac/share_presence.h"
#include "mac/system_volume.h"

namespace qv {
namespace {

// Bounds the mount call alone; the keychain lookup before it has its own limit.
constexpr int kMountTimeLimitSecs = 20;

// Shared ownership lets a call in progress keep the hooks it fetched even if others are installed
// meanwhile.
HookSlot<std::shared_ptr<const KnownShareAccess>> known_share_access;

bool status_of(const std::string& path, struct stat& status) {
  // c_str() would end at an embedded null character, and stat would then answer for a shorter
  // path.
  return path.find('\0') == std::string::npos && ::stat(path.c_str(), &status) == 0;
}

// Only asks whether an entry exists; a lookup that cannot start or runs out of time counts as no
// login.
bool keychain_has_login(const std::string& server) {
  ProgramRun run;
  run.program = "/usr/bin/security";
  run.args = {"find-internet-password", "-s", server, "-r", "smb "};
  run.time_limit = std::chrono::seconds(30);
  ProgramResult result = run_program(run);
  return result.started && !result.timed_out && result.exit_code == 0;
}

struct RememberedShare {
  std::string mount_path, server, share;
};

// The remembered share whose mount path holds the root (the innermost, should one lie in another).
std::optional<RememberedShare> remembered_share_holding(const KnownShareAccess* access, const std::string& root) {
  if (!access || !access->load_known_shares) return std::nullopt;
  std::optional<RememberedShare> holding;
  for (const auto& [mount_path, share] : access->load_known_shares())
    if ((root == mount_path || root.starts_with(mount_path + "/")) &&
        (!holding || mount_path.size() > holding->mount_path.size()))
      holding = RememberedShare{mount_path, share.first, share.second};
  return holding;
}

bool on_remembered_share(const RememberedShare& share, dev_t device) {
  const auto mounted = mounted_share_device(share.server, share.share, share.mount_path);
  return mounted && *mounted == device;
}

bool root_on_remembered_share(const RememberedShare& share, const std::string& root) {
  struct stat status {};
  return status_of(root, status) && on_remembered_share(share, status.st_dev);
}

}  // namespace

void set_known_share_access(KnownShareAccess access) {
  known_share_access.set(std::make_shared<const KnownShareAccess>(std::move(access)));
}

bool destination_online(const std::string& root) {
  const std::shared_ptr<const KnownShareAccess> access = known_share_access.get();
  const auto share = remembered_share_holding(access.get(), root);
  // Says nothing about whether the root exists: callers check that themselves.
  if (!share) return true;
  if (root_on_remembered_share(*share, root)) return true;
  if (!access->mount_share) return false;

  const std::string& mount_path = share->mount_path;
  if (access->seconds_since_failed_mount) {
    auto since = access->seconds_since_failed_mount(mount_path);
    // A recent failure is answered at once, so repeated calls do not each wait for a mount. With
    // no failure on record the mount is tried.
    if (since && *since < kMountRetryWait.count()) return false;
  }
  auto note = [&](bool failed) {
    if (access->note_mount_attempt) access->note_mount_attempt(mount_path, failed);
  };
  // A missing login is noted as a failed attempt too, so the retry wait also spares the keychain
  // lookup.
  if (!keychain_has_login(share->server)) {
    note(true);
    return false;
  }
  auto error = access->mount_share(share->server, share->share, kMountTimeLimitSecs);
  // The system may mount the share at another folder (beside what was left at this one): the
  // root is back only when it lies on the share as mounted where it was remembered.
  if (!error && root_on_remembered_share(*share, root)) {
    note(false);
    return true;
  }
  note(true);
  return false;
}

bool is_chosen_place(const Dest& dest, const struct stat& root) {
  if (!S_ISDIR(root.st_mode)) return false;
  const std::shared_ptr<const KnownShareAccess> access = known_share_access.get();
  if (const auto share = remembered_share_holding(access.get(), dest.root))
    if (!on_remembered_share(*share, root.st_dev)) return false;
  // Other kinds, such as a plain folder, may lie on the system volume.
  const bool mounted_by_nature = is_drive(dest) || dest.kind == "network";
  return !(mounted_by_nature && is_system_volume_device(root.st_dev));
}

std::optional<VolumeSpace> dest_space(const Dest& dest) {
  // Comes first because it may mount the share, and the space and status read below must be those
  // of the mounted root.
  if (!destination_online(dest.root)) return std::nullopt;
  auto space = volume_space(dest.root);
  struct stat root {};
  if (!space || !status_of(dest.root, root) || !is_chosen_place(dest, root)) return std::nullopt;
  return space;
}

}  // namespace qv
