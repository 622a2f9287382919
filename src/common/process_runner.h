#pragma once
// Runs a program by absolute path with separate arguments (never through a shell line).
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qv {

// The most any system program we read prints is a USB listing or a process list of a few hundred
// kilobytes; this leaves room many times over and still bounds a runaway child.
inline constexpr size_t kProgramOutputLimit = size_t{16} << 20;

struct ProgramResult {
  bool started = false;       // false when the program could not be started
  int start_errno = 0;        // errno of the failed start
  bool timed_out = false;     // ended at the time limit
  bool too_much_output = false;  // ended for writing more than the output limit; out and err are then empty
  int exit_code = -1;         // exit status; -1 when ended at a limit, killed by a signal or not started
  std::string out;            // standard output, raw bytes
  std::string err;            // standard error, raw bytes
};

// The most output streams of ended programs read on behalf of what those left running (see
// run_program); past it the one quiet the longest is closed. Each run hands over at most two.
inline constexpr size_t kMaxDrainedStreams = 32;

// How long a program sent SIGTERM at a limit has to end before SIGKILL.
inline constexpr std::chrono::seconds kStopGrace{2};

struct ProgramRun {
  std::string program;                      // absolute path as the caller names it (mapped through system_program())
  std::vector<std::string> args;            // argv[1..]
  std::string stdin_text;                   // written to standard input, then closed
  std::chrono::milliseconds time_limit{30000};  // then the program's process group is ended
  // Most bytes kept of each output stream; past it the program's process group is ended.
  size_t output_limit = kProgramOutputLimit;
  bool map_system_root = true;              // apply QV_SYSTEM_ROOT to `program`
  // Tests only: the clock the time limit is measured on (empty: the steady clock).
  std::function<std::chrono::steady_clock::time_point()> clock;
};

// Blocks until the program ends, and gives back as soon as it has: nothing waits for the ends of
// its streams. The program runs in a process group of its own, started with posix_spawn (no copy
// of this process is made), with default signal handling, an empty signal mask and no descriptor
// but its three streams (standard input is always given, and closed after stdin_text).
//
// A program that ends by itself ends nothing else: what it left running (a file-system daemon
// after a mount, an application an opener started) is its own business and goes on. What that
// writes into the program's streams from then on is read and dropped in the background, up to
// output_limit more bytes of each stream (past that its writes fail with EPIPE). At most
// kMaxDrainedStreams such streams are kept open; past that, the one quiet the longest is closed, and
// a leftover that then writes into it gets EPIPE too.
//
// A program that reaches its time limit or its output limit has its whole process group ended:
// SIGTERM, then SIGKILL to whatever of the group is still there once the program has gone or a
// short grace (kStopGrace) has passed, whichever comes first. What left the group (a daemon that
// made a session or a group of its own) is not reached: a program that detaches something means it
// to outlive the program.
ProgramResult run_program(const ProgramRun& run);
// The same for the common case of a system program by its Mac path.
ProgramResult run_program(const std::string& program, const std::vector<std::string>& args,
                          const std::string& stdin_text = {},
                          std::chrono::milliseconds time_limit = std::chrono::seconds(30));

// A program running beside us, its standard input and output on pipes and its standard error on
// the null device. The caller owns both descriptors (close-on-exec in this process) and reaps the child.
struct PipedChild {
  int pid = -1;
  int input = -1;   // write end of the child's standard input
  int output = -1;  // read end of the child's standard output
};
// Starts the program at exactly this path (QV_SYSTEM_ROOT does not apply). Returns 0, or errno.
int start_piped(const std::string& program, const std::vector<std::string>& args, PipedChild& child);

// Starts a program without waiting for it; it inherits our standard streams and is reaped when it
// ends. Returns 0, or errno.
int start_detached(const std::string& program, const std::vector<std::string>& args, bool map_system_root = true);

}  // namespace qv
