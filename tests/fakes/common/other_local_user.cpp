#include "fakes/common/other_local_user.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include "common/process_runner.h"

extern char** environ;

namespace qv::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// useradd and userdel refuse while another of them holds the password files: tests run side by side.
constexpr int kAccountTries = 50;

ProgramResult run_account_tool(const std::string& program, const std::vector<std::string>& args) {
  ProgramRun run;
  run.program = program;
  run.args = args;
  run.map_system_root = false;
  ProgramResult result;
  for (int tries = 0; tries < kAccountTries; ++tries) {
    result = run_program(run);
    if (result.started && result.exit_code == 0) break;
    if (result.err.find("lock") == std::string::npos) break;
    std::this_thread::sleep_for(100ms);
  }
  return result;
}

// Reads what the holder says until its line ends, it ends, or a minute passed.
std::string first_line(int from) {
  std::string line;
  const auto give_up = std::chrono::steady_clock::now() + 60s;
  while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < give_up) {
    pollfd ready{from, POLLIN, 0};
    if (::poll(&ready, 1, 1000) <= 0) continue;
    char bytes[256];
    const ssize_t got = ::read(from, bytes, sizeof bytes);
    if (got <= 0) break;
    line.append(bytes, size_t(got));
  }
  return line;
}

}  // namespace

OtherLocalUser::OtherLocalUser() {
  if (::geteuid() != 0) {
    why_not_ = "making a second local user needs root";
    return;
  }
  if (::access("/usr/sbin/useradd", X_OK) != 0 || ::access("/usr/bin/setpriv", X_OK) != 0 ||
      ::access("/usr/bin/flock", X_OK) != 0) {
    why_not_ = "useradd, setpriv or flock (util-linux) is missing";
    return;
  }
  static int made_so_far = 0;
  name_ = "qvother" + std::to_string(::getpid()) + "x" + std::to_string(made_so_far++);
  const ProgramResult added = run_account_tool(
      "/usr/sbin/useradd", {"--system", "--no-create-home", "--shell", "/usr/sbin/nologin", "--user-group", name_});
  if (!added.started || added.exit_code != 0) {
    why_not_ = "useradd could not make a second local user: " + added.err;
    return;
  }
  made_ = true;
  const passwd* entry = ::getpwnam(name_.c_str());
  if (entry == nullptr) {
    why_not_ = "the second local user was made but cannot be found";
    return;
  }
  uid_ = entry->pw_uid;
  gid_ = entry->pw_gid;
}

OtherLocalUser::~OtherLocalUser() {
  if (made_) run_account_tool("/usr/sbin/userdel", {name_});
}

std::vector<std::string> OtherLocalUser::as_this_user(const std::vector<std::string>& command) const {
  std::vector<std::string> argv = {"/usr/bin/setpriv", "--reuid=" + std::to_string(uid_),
                                   "--regid=" + std::to_string(gid_), "--clear-groups", "--"};
  argv.insert(argv.end(), command.begin(), command.end());
  return argv;
}

int OtherLocalUser::run(const std::vector<std::string>& command, std::string* said) const {
  ProgramRun run;
  run.args = as_this_user(command);
  run.program = run.args.front();
  run.args.erase(run.args.begin());
  run.map_system_root = false;
  const ProgramResult result = run_program(run);
  if (said != nullptr) *said = result.err;
  return result.exit_code;
}

std::unique_ptr<OtherLocalUser::HeldLock> OtherLocalUser::hold_lock_on(const fs::path& path, std::string* said) const {
  int input[2], output[2];
  if (::pipe2(input, O_CLOEXEC) != 0) return nullptr;
  if (::pipe2(output, O_CLOEXEC) != 0) {
    ::close(input[0]);
    ::close(input[1]);
    return nullptr;
  }
  const std::vector<std::string> argv =
      as_this_user({"/usr/bin/flock", "-n", "-o", path.string(), "/bin/sh", "-c", "echo held; exec cat"});
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], 0);
  posix_spawn_file_actions_adddup2(&actions, output[1], 1);
  posix_spawn_file_actions_adddup2(&actions, output[1], 2);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(input[0]);
  ::close(output[1]);
  if (spawned != 0) {
    ::close(input[1]);
    ::close(output[0]);
    return nullptr;
  }
  auto held = std::make_unique<HeldLock>(pid, input[1]);
  const std::string line = first_line(output[0]);
  ::close(output[0]);
  if (line == "held\n") return held;
  if (said != nullptr) *said = line;
  return nullptr;
}

OtherLocalUser::HeldLock::~HeldLock() {
  // The command ends once its input does, and flock(1) with it, letting go of the lock.
  ::close(input_);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
}

void let_every_user_reach(const fs::path& path, const fs::path& from) {
  fs::path folder = from;
  ::chmod(folder.c_str(), 0755);
  for (const auto& part : fs::relative(path, from)) {
    folder /= part;
    struct stat status {};
    if (::lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) ::chmod(folder.c_str(), 0755);
  }
}

}  // namespace qv::test
