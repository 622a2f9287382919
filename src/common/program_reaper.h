#pragma once
// Starting a program under a reaper of its own: a small forked process that is the program's parent
// and adopts whatever the program leaves behind (Linux's child subreaper), so that when the program
// ends, or is stopped, nothing it started outlives it: not a background child in its process group,
// nor one that made a session of its own. What the reaper cannot reach goes on: a process started
// for the program by a service manager (it is no descendant), and one that runs as another user
// (a set-user-ID program), which the reaper may not signal and leaves to the system.
#include <sys/types.h>

namespace qv {

// What the reaper's side writes on the report pipe: records of one size, each written whole.
struct ReaperReport {
  enum Kind : int { exec_failed = 1, program_ended = 2 };
  int kind = 0;
  int value = 0;  // the errno of a failed exec, or the program's wait status
};

// Everything the forked processes need, made ready before the fork: they allocate nothing.
struct ReapedProgram {
  const char* path = nullptr;
  char* const* argv = nullptr;
  char* const* envp = nullptr;
  int stdin_fd = -1;   // given to the program as its standard input
  int stdout_fd = -1;  // and standard output
  int stderr_fd = -1;  // and standard error; all three above 2
  int report_fd = -1;  // the write end of the report pipe, close-on-exec, above 2
};

// Forks the reaper, which starts the program in a process group of its own with default signal
// handling, an empty signal mask and no descriptor but the three streams. Returns the reaper's id,
// or -errno when it cannot be forked.
//
// SIGTERM to the reaper ends the program's process group. Once the program has ended, the reaper
// ends its group again, reports program_ended, ends every process it has adopted (and what those
// leave in turn) and exits when none that it may signal is left. A program that cannot be run is
// reported as exec_failed before that.
pid_t start_reaped(const ReapedProgram& program);

}  // namespace qv
