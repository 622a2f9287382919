#include "common/program_reaper.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

namespace qv {

namespace {

// Everything below up to start_reaped runs in forked copies of a threaded process: only
// async-signal-safe calls, no allocation, no lock.

// Where the report pipe's write end sits in the reaper and in the program until its exec.
constexpr int kReportFd = 3;

void write_report(int fd, ReaperReport::Kind kind, int value) {
  const ReaperReport report{kind, value};
  // A few bytes go into a pipe whole or not at all; a reader that is gone changes nothing.
  while (write(fd, &report, sizeof report) < 0 && errno == EINTR) {
  }
}

[[noreturn]] void fail(int report_fd, int error) {
  write_report(report_fd, ReaperReport::exec_failed, error);
  _exit(127);
}

void close_from(int first) {
  if (close_range(static_cast<unsigned>(first), ~0U, 0) == 0) return;
  rlimit limit{};
  const rlim_t last = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY ? limit.rlim_cur : 65536;
  for (rlim_t fd = static_cast<rlim_t>(first); fd < last; ++fd) close(static_cast<int>(fd));
}

// The three streams on 0, 1 and 2, the report pipe on kReportFd, nothing else: the reaper must
// not keep open what belongs to the rest of this process (another program's pipe, for one).
void take_streams(const ReapedProgram& program) {
  if (dup2(program.stdin_fd, STDIN_FILENO) < 0 || dup2(program.stdout_fd, STDOUT_FILENO) < 0 ||
      dup2(program.stderr_fd, STDERR_FILENO) < 0 || dup2(program.report_fd, kReportFd) < 0 ||
      fcntl(kReportFd, F_SETFD, FD_CLOEXEC) < 0)
    fail(program.report_fd, errno);
  close_from(kReportFd + 1);
}

void set_disposition(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

[[noreturn]] void exec_program(const ReapedProgram& program) {
  setpgid(0, 0);
  // Nothing this process ignores (SIGPIPE) or blocks reaches the program.
  for (int signal = 1; signal < NSIG; ++signal)
    if (signal != SIGKILL && signal != SIGSTOP) set_disposition(signal, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execve(program.path, program.argv, program.envp);
  fail(kReportFd, errno);
}

// Waits until the program ends, reaping whatever it left that ends meanwhile; SIGTERM ends the
// program's process group. The program is reaped only after its group is ended once more, while
// its id still names it. Gives the program's wait status.
int wait_for_program(pid_t program) {
  sigset_t wanted;
  sigemptyset(&wanted);
  sigaddset(&wanted, SIGCHLD);
  sigaddset(&wanted, SIGTERM);
  for (;;) {
    for (;;) {
      siginfo_t ended{};
      if (waitid(P_ALL, 0, &ended, WEXITED | WNOHANG | WNOWAIT) != 0 || ended.si_pid == 0) break;
      int status = 0;
      if (ended.si_pid == program) {
        kill(-program, SIGKILL);
        while (waitpid(program, &status, 0) < 0 && errno == EINTR) {
        }
        return status;
      }
      waitpid(ended.si_pid, &status, 0);
    }
    siginfo_t got{};
    if (sigwaitinfo(&wanted, &got) == SIGTERM) kill(-program, SIGKILL);
  }
}

pid_t pid_named(const char* name) {
  pid_t pid = 0;
  for (; *name; ++name) {
    if (*name < '0' || *name > '9' || pid > 99999999) return 0;
    pid = pid * 10 + (*name - '0');
  }
  return pid;
}

// The parent of the process /proc/<name> describes, or 0.
pid_t parent_of(int proc, const char* name) {
  char path[64];
  size_t length = 0;
  for (; name[length] && length < 50; ++length) path[length] = name[length];
  for (const char* tail = "/stat"; *tail; ++tail) path[length++] = *tail;
  path[length] = '\0';
  const int fd = openat(proc, path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  // "pid (name) state ppid ...": the name is at most 64 bytes and may hold ")" itself.
  char stat[256];
  const ssize_t got = read(fd, stat, sizeof stat - 1);
  close(fd);
  if (got <= 0) return 0;
  ssize_t at = got;
  while (at > 0 && stat[at - 1] != ')') --at;
  if (at == 0) return 0;
  // Past ") S ".
  at += 3;
  pid_t parent = 0;
  for (; at < got && stat[at] >= '0' && stat[at] <= '9'; ++at) parent = parent * 10 + (stat[at] - '0');
  return parent;
}

// Sends SIGKILL to every child of this process; gives how many could be signalled. A child is
// never reaped by anyone else, so its id cannot name another process meanwhile.
int kill_own_children() {
  const int proc = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (proc < 0) return 0;
  const pid_t self = getpid();
  int signalled = 0;
  alignas(dirent64) char entries[8192];
  for (;;) {
    const ssize_t size = getdents64(proc, entries, sizeof entries);
    if (size <= 0) break;
    for (ssize_t at = 0; at < size;) {
      const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
      at += entry->d_reclen;
      const pid_t pid = pid_named(entry->d_name);
      if (pid > 0 && parent_of(proc, entry->d_name) == self && kill(pid, SIGKILL) == 0) ++signalled;
    }
  }
  close(proc);
  return signalled;
}

// Ends what was adopted, round after round: a process ended here hands its own children to this
// one. Stops when no child is left, or only ones it may not signal.
void end_adopted() {
  for (;;) {
    siginfo_t any{};
    if (waitid(P_ALL, 0, &any, WEXITED | WNOHANG | WNOWAIT) != 0) return;
    const bool signalled = kill_own_children() > 0;
    int status = 0;
    if (waitpid(-1, &status, signalled ? 0 : WNOHANG) <= 0) return;
  }
}

[[noreturn]] void reap(const ReapedProgram& program) {
  take_streams(program);
  // Adopted children must be waited for, not discarded, whatever this process did with SIGCHLD.
  set_disposition(SIGCHLD, SIG_DFL);
  // Without it only the program's process group can be ended; that is still done.
  prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
  const pid_t child = _Fork();
  if (child < 0) fail(kReportFd, errno);
  if (child == 0) exec_program(program);
  setpgid(child, child);  // as the program does itself: whichever comes first
  // Only the program holds its streams now, so that their readers see them end.
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) close(fd);
  const int status = wait_for_program(child);
  write_report(kReportFd, ReaperReport::program_ended, status);
  end_adopted();
  _exit(0);
}

}  // namespace

pid_t start_reaped(const ReapedProgram& program) {
  // Every signal stays blocked in the reaper, which takes SIGTERM and SIGCHLD by waiting for them:
  // none may reach it before it is ready, nor run this process's handlers in it.
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  const pid_t reaper = _Fork();
  if (reaper == 0) reap(program);
  const int error = errno;
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return reaper < 0 ? -error : reaper;
}

}  // namespace qv
