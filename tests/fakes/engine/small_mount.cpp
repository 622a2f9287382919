#include "fakes/engine/small_mount.h"

#include <unistd.h>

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

SmallMount::~SmallMount() {
  if (mounted_) run("/bin/umount", {at_.string()});
}

bool SmallMount::unmount_lazily() {
  if (mounted_ && run("/bin/umount", {"-l", at_.string()})) mounted_ = false;
  return !mounted_;
}

bool SmallMount::remount_read_only() { return run("/bin/mount", {"-o", "remount,ro", at_.string()}); }

}  // namespace qv::test
