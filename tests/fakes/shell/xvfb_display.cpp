/*
 * Starts an Xvfb server, learns its display number through a pipe and stops it again on
 * destruction. The constructor returns once the number has arrived, so the name is complete for
 * the object's whole life. Stopping goes through reap_child, which polls for the exit and turns to
 * SIGKILL when the limit passes.
 */
#include "fakes/shell/xvfb_display.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

namespace qv::test {

XvfbDisplay::XvfbDisplay() {
  // Xvfb writes the display number it took to the descriptor we give it.
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<std::string> argv{"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                "1920x1080x24", "-nolisten", "tcp"};
  std::vector<char*> args;
  // These pointers borrow the strings' own buffers, so argv must stay unchanged until the spawn.
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  int failed = posix_spawn(&pid_, argv[0].c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (failed) {
    ::close(fds[0]);
    throw std::runtime_error("cannot start Xvfb");
  }
  std::string number;
  // The parent's write end is closed by now, so an Xvfb that exits early ends the read at once
  // instead of using up the 30 s.
  pollfd p{fds[0], POLLIN, 0};
  char c;
  while (poll(&p, 1, 30000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  ::close(fds[0]);
  if (number.empty()) {
    kill(pid_, SIGKILL);
    reap_child(pid_, 5000);
    throw std::runtime_error("Xvfb did not start");
  }
  name_ = ":" + number;
}

XvfbDisplay::~XvfbDisplay() {
  kill(pid_, SIGTERM);
  reap_child(pid_, 5000);
}

int reap_child(pid_t pid, int limit_ms) {
  using Clock = std::chrono::steady_clock;
  auto until = Clock::now() + std::chrono::milliseconds(limit_ms);
  int status = 0;
  while (Clock::now() < until) {
    pid_t r = waitpid(pid, &status, WNOHANG);
    // A child ended by a signal has no exit status and gives -1 too.
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (r < 0) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  // Blocks until the killed child is collected, so no zombie stays behind.
  waitpid(pid, &status, 0);
  return -1;
}

}  // namespace qv::test
