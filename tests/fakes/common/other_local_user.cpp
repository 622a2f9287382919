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

namespace {

// Starts `argv` as the user, reading the pipe's end `input` and writing both streams to `output`;
// -1 when it could not start.
pid_t spawn_as(uid_t uid, gid_t gid, const std::vector<std::string>& argv, int input, int output) {
  std::vector<std::string> as_user = {"/usr/bin/setpriv", "--reuid=" + std::to_string(uid),
                                      "--regid=" + std::to_string(gid), "--clear-groups", "--"};
  as_user.insert(as_user.end(), argv.begin(), argv.end());
  std::vector<char*> args;
  for (const std::string& arg : as_user) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input, 0);
  posix_spawn_file_actions_adddup2(&actions, output, 1);
  posix_spawn_file_actions_adddup2(&actions, output, 2);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, as_user[0].c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

}  // namespace

std::unique_ptr<OtherLocalUser::HeldLock> OtherLocalUser::hold_lock_on(const fs::path& path, std::string* said) const {
  int input[2], output[2];
  if (::pipe2(input, O_CLOEXEC) != 0) return nullptr;
  if (::pipe2(output, O_CLOEXEC) != 0) {
    ::close(input[0]);
    ::close(input[1]);
    return nullptr;
  }
  const pid_t pid = spawn_as(uid_, gid_, {"/usr/bin/flock", "-n", "-o", path.string(), "/bin/sh", "-c", "echo held; exec cat"},
                             input[0], output[1]);
  ::close(input[0]);
  ::close(output[1]);
  if (pid < 0) {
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

bool OtherLocalUser::run(const std::vector<std::string>& argv, std::string* said) const {
  const int nothing = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  int output[2];
  if (nothing < 0 || ::pipe2(output, O_CLOEXEC) != 0) return false;
  const pid_t pid = spawn_as(uid_, gid_, argv, nothing, output[1]);
  ::close(nothing);
  ::close(output[1]);
  std::string text;
  char bytes[256];
  for (ssize_t got; (got = ::read(output[0], bytes, sizeof bytes)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    text.append(bytes, size_t(got));
  }
  ::close(output[0]);
  int status = -1;
  while (pid > 0 && ::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (said != nullptr) *said = text;
  return pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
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
