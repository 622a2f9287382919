/*
 * Mounts a tmpfs and shows it at further folders by running /bin/mount and /bin/umount, and tells
 * success only by their exit codes. `places_` lists the bind mounts still to take away, and
 * `mounted_` whether the first mount is; the destructor undoes what these two record.
 */
#include "fakes/engine/small_mount.h"

#include <unistd.h>

#include <algorithm>

#include "common/process_runner.h"

namespace qv::test {
namespace {

bool run(const std::string& program, std::vector<std::string> args) {
  ProgramRun mount;
  mount.program = program;
  mount.args = std::move(args);
  mount.map_system_root = false;
  ProgramResult result = run_program(mount);
  return result.started && result.exit_code == 0;
}

}  // namespace

SmallMount::SmallMount(const std::filesystem::path& at, const std::string& size) : at_(at) {
  std::filesystem::create_directories(at);
  mounted_ = ::geteuid() == 0 && run("/bin/mount", {"-t", "tmpfs", "-o", "size=" + size, "tmpfs", at.string()});
}

// The other places go first and lazily, so a file still open there cannot stop them from being
// detached.
SmallMount::~SmallMount() {
  for (const auto& place : places_) run("/bin/umount", {"-l", place.string()});
  if (mounted_) run("/bin/umount", {at_.string()});
}

bool SmallMount::plug_in_at(const std::filesystem::path& place) {
  std::filesystem::create_directories(place);
  if (!mounted_ || !run("/bin/mount", {"--bind", at_.string(), place.string()})) return false;
  places_.push_back(place);
  return true;
}

// A place leaves the list only once its unmount worked; after a failure the destructor still tries
// it.
bool SmallMount::unplug_from(const std::filesystem::path& place) {
  const auto plugged = std::find(places_.begin(), places_.end(), place);
  if (plugged == places_.end() || !run("/bin/umount", {"-l", place.string()})) return false;
  places_.erase(plugged);
  return true;
}

// Also true when nothing was mounted to begin with.
bool SmallMount::unmount_lazily() {
  if (mounted_ && run("/bin/umount", {"-l", at_.string()})) mounted_ = false;
  return !mounted_;
}

bool SmallMount::remount_read_only() { return run("/bin/mount", {"-o", "remount,ro", at_.string()}); }
bool SmallMount::remount_read_write() { return run("/bin/mount", {"-o", "remount,rw", at_.string()}); }

}  // namespace qv::test
