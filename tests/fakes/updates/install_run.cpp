/*
 * Runs the qv-test-install helper as a child process and gives a test control over when it ends.
 * Both public ways in build an argument list and share one private constructor, which keeps the
 * child's pid and the reading end of its output. A positive pid means the child is still to be
 * reaped; kill_now and finish both reset it, so the destructor can follow either.
 */
#include "fakes/updates/install_run.h"

#include <signal.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

#include "common/process_runner.h"
#include "fakes/common/build_folders.h"
#include "fakes/shell/xvfb_display.h"

namespace qv::test {

namespace {

constexpr int kInstallLimitMs = 120'000;

std::vector<std::string> with_pauses(std::vector<std::string> args, const std::filesystem::path& pauses) {
  // An empty path adds no argument, which the helper takes as a run without pauses.
  if (!pauses.empty()) args.push_back(pauses.string());
  return args;
}

}  // namespace

InstallRun::InstallRun(const std::filesystem::path& program, const std::filesystem::path& update,
                       const std::filesystem::path& pauses)
    : InstallRun(with_pauses({program.string(), update.string()}, pauses)) {}

InstallRun InstallRun::undo(const std::filesystem::path& program, const std::filesystem::path& pauses) {
  return InstallRun(with_pauses({"--undo", program.string()}, pauses));
}

InstallRun::InstallRun(const std::vector<std::string>& args) {
  PipedChild child;
  if (start_piped(program_folder() + "/qv-test-install", args, child) != 0)
    throw std::runtime_error("cannot start qv-test-install");
  ::close(child.input);
  pid_ = child.pid;
  output_ = child.output;
}

InstallRun::~InstallRun() {
  kill_now();
  if (output_ >= 0) ::close(output_);
}

void InstallRun::kill_now() {
  // Keeps a second call, or one after finish, from signalling a pid the system may have reused.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  reap_child(pid_, kInstallLimitMs);
  pid_ = -1;
}

InstallRun::Outcome InstallRun::finish() {
  Outcome outcome;
  if (pid_ > 0) outcome.status = reap_child(pid_, kInstallLimitMs);
  pid_ = -1;
  char buffer[4096];
  // Reads until every writer has closed the pipe; after kill_now this still collects what was
  // printed before.
  for (ssize_t n; output_ >= 0 && (n = ::read(output_, buffer, sizeof buffer)) > 0;) outcome.said.append(buffer, size_t(n));
  if (!outcome.said.empty() && outcome.said.back() == '\n') outcome.said.pop_back();
  return outcome;
}

}  // namespace qv::test
