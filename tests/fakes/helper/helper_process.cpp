/*
 * Starts qv-phone with three pipes and talks to it in lines: text goes in through `send`, and JSON
 * events come back through `next_event`, which keeps bytes beyond the current line in `buffered_`.
 * `wait_for` is built on it, so events it passes over are in `seen` and are not returned again.
 * `wait_exit` reaps the child, otherwise the destructor kills and reaps it.
 */
#include "fakes/helper/helper_process.h"

#include <cerrno>
#include <csignal>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "helper/event_line.h"
#include "fakes/common/build_folders.h"

extern char** environ;

namespace qv::testing {

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative timeout as waiting without end.
int remaining_ms(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace

HelperProcess::HelperProcess(const std::vector<std::string>& args,
                             const std::map<std::string, std::string>& env) {
  // Close-on-exec keeps the child from holding the parent's ends; the dup2 copies on 0, 1 and 2
  // lose the flag and stay open. Were the child to inherit the write end of its own input,
  // `close_input` would never give it an end of file.
  int in[2], out[2], err[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);

  std::string program = test::program_folder() + "/qv-phone";
  std::vector<std::string> argv_text{program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  // These pointers look into `argv_text`, so that vector must not change from here until the
  // spawn.
  std::vector<char*> argv;
  for (auto& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);

  std::vector<std::string> env_text;
  for (char** entry = environ; *entry; ++entry) {
    std::string_view text(*entry);
    // An inherited variable that the caller also sets is left out, so the child does not get the
    // same name twice.
    if (!env.contains(std::string(text.substr(0, text.find('='))))) env_text.emplace_back(text);
  }
  for (const auto& [key, value] : env) env_text.push_back(key + "=" + value);
  std::vector<char*> envp;
  for (auto& entry : env_text) envp.push_back(entry.data());
  envp.push_back(nullptr);

  int spawned = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  // The parent's copies of the child's ends are closed by now, so reads of output and error end
  // once the child's side closes.
  input_ = in[1];
  output_ = out[0];
  error_ = err[0];
  if (spawned != 0) throw std::runtime_error("cannot start " + program);
}

HelperProcess::~HelperProcess() {
  // A child already reaped must not be signalled, as its pid may belong to another process by
  // then.
  if (!reaped_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  for (int fd : {input_, output_, error_}) {
    if (fd >= 0) ::close(fd);
  }
}

void HelperProcess::send(std::string_view text) { write_all(input_, text); }

void HelperProcess::close_input() {
  if (input_ >= 0) ::close(input_);
  input_ = -1;
}

// A line already buffered is returned before any poll, even with a timeout of 0. One read may
// bring several lines or part of one, so the loop goes on until a line feed turns up; a last line
// without one is not returned.
std::optional<nlohmann::json> HelperProcess::next_event(std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  for (;;) {
    if (auto end = buffered_.find('\n'); end != std::string::npos) {
      std::string line = buffered_.substr(0, end);
      buffered_.erase(0, end + 1);
      seen.push_back(nlohmann::json::parse(line));
      return seen.back();
    }
    pollfd ready{output_, POLLIN, 0};
    int polled = ::poll(&ready, 1, remaining_ms(deadline));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return std::nullopt;
    char chunk[4096];
    ssize_t got = ::read(output_, chunk, sizeof chunk);
    if (got <= 0) return std::nullopt;
    buffered_.append(chunk, static_cast<std::size_t>(got));
  }
}

std::optional<nlohmann::json> HelperProcess::wait_for(const std::string& ev, std::chrono::milliseconds timeout) {
  // One deadline covers all the events read, so a stream of other events cannot stretch the wait.
  auto deadline = Clock::now() + timeout;
  while (auto event = next_event(std::chrono::milliseconds(remaining_ms(deadline)))) {
    if (event->value("ev", "") == ev) return event;
  }
  return std::nullopt;
}

std::optional<int> HelperProcess::wait_exit(std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  for (;;) {
    int status = 0;
    pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      reaped_ = true;
      // A child ended by a signal gives 128 plus its number, as in a shell: SIGKILL (9) gives 137.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // On a timeout the child is left running, and the destructor kills it.
    if (Clock::now() >= deadline) return std::nullopt;
    ::usleep(5000);
  }
}

// Blocks until the error pipe is closed at the other end, so calling it while the child runs would
// hang the test.
std::string HelperProcess::error_text() {
  std::string text;
  char chunk[4096];
  for (ssize_t got; (got = ::read(error_, chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<std::size_t>(got));
  return text;
}

}  // namespace qv::testing
