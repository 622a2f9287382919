#include "common/process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "common/platform_roots.h"

extern char** environ;

namespace qv {

namespace {

using Clock = std::chrono::steady_clock;

// A file descriptor closed when it goes out of scope.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      close();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~Fd() { close(); }
  int get() const { return fd_; }
  bool open() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

struct Pipe {
  Fd read;
  Fd write;
};

// Moves a descriptor above the standard streams, so that setting up the child's 0, 1 and 2
// never lands a pipe end on itself (which would keep its close-on-exec flag).
int above_standard_streams(int fd) {
  if (fd > STDERR_FILENO) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  const int saved = errno;
  ::close(fd);
  errno = saved;
  return moved;
}

// A close-on-exec pipe; errno on failure.
int make_pipe(Pipe& pipe) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return errno;
  pipe.read = Fd(above_standard_streams(fds[0]));
  pipe.write = Fd(above_standard_streams(fds[1]));
  if (!pipe.read.open() || !pipe.write.open()) return errno;
  return 0;
}

// A write to a child that closed its input must not end this process.
void ignore_sigpipe_once() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction current {};
    if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) signal(SIGPIPE, SIG_IGN);
  });
}

std::string resolve(const std::string& program, bool map_system_root) {
  return map_system_root ? system_program(program).string() : program;
}

std::vector<char*> make_argv(const std::string& path, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// Spawn settings of the programs we start: default signal handling and an empty mask in the child
// (we ignore SIGPIPE; the child must not inherit that or anything else we changed), no descriptor
// above 2 leaks into it, and, for run_program, a process group of its own. posix_spawn starts the
// child without copying this process (glibc clones it sharing our memory until the exec), so the
// cost does not grow with our size.
class SpawnSetup {
 public:
  explicit SpawnSetup(bool own_process_group = false) {
    posix_spawnattr_init(&attr_);
    posix_spawn_file_actions_init(&actions_);
    sigset_t defaults;
    sigfillset(&defaults);
    sigset_t empty;
    sigemptyset(&empty);
    posix_spawnattr_setsigdefault(&attr_, &defaults);
    posix_spawnattr_setsigmask(&attr_, &empty);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (own_process_group) {
      flags |= POSIX_SPAWN_SETPGROUP;
      posix_spawnattr_setpgroup(&attr_, 0);
    }
    posix_spawnattr_setflags(&attr_, flags);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attr_);
  }
  void give_stream(int fd, int target) { posix_spawn_file_actions_adddup2(&actions_, fd, target); }
  void discard_stream(int target) { posix_spawn_file_actions_addopen(&actions_, target, "/dev/null", O_WRONLY, 0); }

  // Returns 0 and the child's id, or errno.
  int spawn(const std::string& path, const std::vector<std::string>& args, pid_t& pid) {
    posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1);
    auto argv = make_argv(path, args);
    return posix_spawn(&pid, path.c_str(), &actions_, &attr_, argv.data(), environ);
  }

 private:
  posix_spawnattr_t attr_;
  posix_spawn_file_actions_t actions_;
};

// A descriptor that becomes readable when the child ends; -1 where the kernel has none.
int open_process_fd(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

int exit_code_of(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

pid_t wait_retrying(pid_t pid, int& status, int options) {
  for (;;) {
    const pid_t r = waitpid(pid, &status, options);
    if (r >= 0 || errno != EINTR) return r;
  }
}

enum class ReadState { open, ended, over_limit };

// Reads what is there now, keeping no more than a little past `limit` bytes in all.
ReadState read_available(int fd, std::string& into, size_t limit) {
  std::array<char, 65536> buffer;
  for (;;) {
    if (into.size() > limit) return ReadState::over_limit;
    const ssize_t n = read(fd, buffer.data(), buffer.size());
    if (n > 0) {
      into.append(buffer.data(), static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return ReadState::open;
    return into.size() > limit ? ReadState::over_limit : ReadState::ended;
  }
}

void set_nonblocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// After SIGKILL, how long to wait for the program itself to go: only a process stuck in the kernel
// (a hung network mount) takes longer; it is then reaped in the background.
constexpr auto kKillWait = std::chrono::seconds(5);

// Waits for a child on a thread of its own, so that it never stays a zombie.
void reap_in_background(pid_t pid) {
  try {
    std::thread([pid] {
      int status = 0;
      wait_retrying(pid, status, 0);
    }).detach();
  } catch (const std::system_error&) {
    // No thread for the child: it stays a zombie until we exit.
  }
}

// Reads and drops what is still written into the output streams of programs that have ended:
// what a program left running (an application an opener started, a daemon that kept its parent's
// streams) may go on writing into them, and must not be ended by SIGPIPE nor blocked on a full pipe
// for it. Each stream is read to its end, or to `limit` bytes more, then closed: a leftover that
// writes without end gets EPIPE from then on. One thread for all, started with the first stream.
//
// The drain holds at most kMaxDrainedStreams streams, so our descriptors stay bounded whatever the
// programs leave running. Past that, the stream quiet the longest is closed, one that never wrote
// before any that did: a leftover that writes nothing (a daemon keeping its parent's streams) lives
// on without it, and one that writes keeps its stream as long as any stream is quieter.
class StreamDrain {
 public:
  // Takes the stream, or closes it at once when no thread can be had for the drain.
  static void hand_over(Fd stream, size_t limit) {
    StreamDrain* drain = instance();
    if (!drain) return;
    std::lock_guard lock(drain->mutex_);
    // Only while the drain's thread lags behind: what waits for it is bounded too.
    if (drain->incoming_.size() >= kMaxDrainedStreams) drain->incoming_.erase(drain->incoming_.begin());
    drain->incoming_.push_back(Entry{std::move(stream), limit, false, Clock::now()});
    const uint64_t one = 1;
    while (write(drain->wake_.get(), &one, sizeof one) < 0 && errno == EINTR) {
    }
  }

 private:
  struct Entry {
    Fd stream;
    size_t left;                   // bytes still to read before the stream is closed
    bool heard;                    // something was read from it
    Clock::time_point last_heard;  // or when it was handed over, if nothing was
    // The order in which streams are closed past the bound: first the ones that never wrote.
    bool quieter_than(const Entry& other) const {
      return heard != other.heard ? !heard : last_heard < other.last_heard;
    }
  };

  StreamDrain() : wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

  static StreamDrain* instance() {
    // Made once and never destroyed: its thread runs as long as the process.
    static StreamDrain* const drain = []() -> StreamDrain* {
      std::unique_ptr<StreamDrain> made(new StreamDrain());
      if (!made->wake_.open()) return nullptr;
      try {
        std::thread([drain = made.get()] { drain->loop(); }).detach();
      } catch (const std::system_error&) {
        return nullptr;
      }
      return made.release();
    }();
    return drain;
  }

  [[noreturn]] void loop() {
    std::vector<Entry> entries;
    std::vector<pollfd> fds;
    std::array<char, 65536> buffer;
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        for (auto& entry : incoming_) entries.push_back(std::move(entry));
        incoming_.clear();
      }
      while (entries.size() > kMaxDrainedStreams) {
        entries.erase(std::min_element(entries.begin(), entries.end(),
                                       [](const Entry& a, const Entry& b) { return a.quieter_than(b); }));
      }
      fds.assign(1, pollfd{wake_.get(), POLLIN, 0});
      for (const auto& entry : entries) fds.push_back(pollfd{entry.stream.get(), POLLIN, 0});
      if (poll(fds.data(), fds.size(), -1) <= 0) continue;
      if (fds[0].revents != 0) {
        uint64_t woken = 0;
        while (read(wake_.get(), &woken, sizeof woken) < 0 && errno == EINTR) {
        }
      }
      for (size_t i = 1; i < fds.size(); ++i)
        if (fds[i].revents != 0) drop_available(entries[i - 1], buffer);
      std::erase_if(entries, [](const Entry& entry) { return !entry.stream.open(); });
    }
  }

  // Reads what is there now; closes the stream at its end, on an error or at its limit.
  static void drop_available(Entry& entry, std::array<char, 65536>& buffer) {
    for (;;) {
      const ssize_t n = read(entry.stream.get(), buffer.data(), std::min(buffer.size(), entry.left));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      if (n > 0) {
        entry.left -= static_cast<size_t>(n);
        entry.heard = true;
        entry.last_heard = Clock::now();
      }
      if (n <= 0 || entry.left == 0) {
        entry.stream.close();
        return;
      }
    }
  }

  Fd wake_;
  std::mutex mutex_;
  std::vector<Entry> incoming_;
};

// Feeds standard input and collects both output streams until the program ends. A program that
// ends by itself ends the run at once, whatever it left running. At the time limit or the output
// limit its process group is stopped: SIGTERM, then SIGKILL to what is left of the group once the
// program has gone or kStopGrace has passed, whichever comes first.
class ChildSession {
 public:
  ChildSession(pid_t pid, Pipe& in, Pipe& out, Pipe& err, const ProgramRun& run,
               std::function<Clock::time_point()> clock, Clock::time_point deadline)
      : pid_(pid), pidfd_(open_process_fd(pid)), in_(std::move(in.write)), out_(std::move(out.read)),
        err_(std::move(err.read)), stdin_text_(run.stdin_text), output_limit_(run.output_limit),
        clock_(std::move(clock)), deadline_(deadline) {
    for (const Fd* fd : {&in_, &out_, &err_}) set_nonblocking(fd->get());
    if (stdin_text_.empty()) in_.close();
  }

  void run(ProgramResult& result) {
    for (;;) {
      const bool ended = has_ended();
      if (!stopping_) {
        if (ended) return reap_and_finish(result);  // it ended by itself: nothing else is ended
        if (result.too_much_output) {
          stop();
        } else if (clock_() >= deadline_) {
          result.timed_out = true;
          stop();
        }
      }
      if (stopping_) {
        const auto now = Clock::now();
        if (!killed_ && (ended || now >= stop_deadline_)) {
          signal_group(SIGKILL);
          killed_ = true;
          kill_deadline_ = now + kKillWait;
        }
        if (ended) return reap_and_finish(result);
        if (killed_ && now >= kill_deadline_) {
          reap_in_background(pid_);  // stuck in the kernel: reaped whenever it goes
          return finish(result, std::nullopt);
        }
      }
      wait_for_events(result);
    }
  }

 private:
  // Whether the program has ended, leaving it unreaped: until it is reaped its id, and so its
  // process group's, names no other process, and the group can be signalled safely.
  bool has_ended() const {
    for (;;) {
      siginfo_t info{};
      if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0) return info.si_pid == pid_;
      if (errno != EINTR) return false;
    }
  }

  void reap_and_finish(ProgramResult& result) {
    int status = 0;
    finish(result, wait_retrying(pid_, status, 0) == pid_ ? std::optional<int>(status) : std::nullopt);
  }

  // Sends the signal to the program's process group (whose id is the program's own), or to the
  // program alone should it have left the group.
  void signal_group(int signal) {
    if (killpg(pid_, signal) != 0 && errno == ESRCH) kill(pid_, signal);
  }

  void stop() {
    signal_group(SIGTERM);
    stopping_ = true;
    stop_deadline_ = Clock::now() + kStopGrace;
  }

  void wait_for_events(ProgramResult& result) {
    std::array<pollfd, 4> fds{};
    nfds_t count = 0;
    const auto add = [&](const Fd& fd, short events) {
      if (fd.open()) fds[count++] = pollfd{fd.get(), events, 0};
    };
    // Past the output limit nothing more is kept: the streams stay open but unread (closed, they
    // could let the program end on its own before it is stopped) and wake us no more.
    if (!result.too_much_output) {
      add(in_, POLLOUT);
      add(out_, POLLIN);
      add(err_, POLLIN);
    }
    add(pidfd_, POLLIN);
    // Without a process descriptor the program's end is noticed by asking now and then.
    auto wait = std::chrono::milliseconds(pidfd_.open() ? 60000 : 20);
    const auto until = [](Clock::time_point then, Clock::time_point now) {
      return std::chrono::ceil<std::chrono::milliseconds>(then - now);
    };
    if (!stopping_) wait = std::min(wait, until(deadline_, clock_()));
    else wait = std::min(wait, until(killed_ ? kill_deadline_ : stop_deadline_, Clock::now()));
    const int ready = poll(fds.data(), count, static_cast<int>(std::max<int64_t>(wait.count(), 0)));
    if (ready <= 0) return;
    for (nfds_t i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == in_.get()) feed_input();
      else if (fds[i].fd == out_.get()) take_output(out_, result.out, result);
      else if (fds[i].fd == err_.get()) take_output(err_, result.err, result);
    }
  }

  void take_output(Fd& stream, std::string& into, ProgramResult& result) {
    const ReadState state = read_available(stream.get(), into, output_limit_);
    if (state == ReadState::ended) stream.close();
    if (state == ReadState::over_limit) result.too_much_output = true;
  }

  void feed_input() {
    while (written_ < stdin_text_.size()) {
      const ssize_t n = write(in_.get(), stdin_text_.data() + written_, stdin_text_.size() - written_);
      if (n > 0) {
        written_ += static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      break;  // EPIPE: the child stopped reading; what is left is dropped
    }
    in_.close();
  }

  // The program has ended (or, stuck after SIGKILL, is left to be reaped in the background): take
  // what is in the pipes now without waiting for their ends, which whatever the program left
  // running may hold; those go to the drain. Everything the program itself wrote is there, since
  // its writes came before its end. Output cut off at the limit is no answer, so none of it is
  // kept; a program ended at a limit has no exit code.
  void finish(ProgramResult& result, std::optional<int> status) {
    result.started = true;
    if (!result.too_much_output && out_.open()) take_output(out_, result.out, result);
    if (!result.too_much_output && err_.open()) take_output(err_, result.err, result);
    if (result.too_much_output) {
      result.out.clear();
      result.err.clear();
    }
    const bool ended_by_us = result.timed_out || result.too_much_output;
    result.exit_code = status && !ended_by_us ? exit_code_of(*status) : -1;
    for (Fd* stream : {&out_, &err_})
      if (stream->open()) StreamDrain::hand_over(std::move(*stream), output_limit_);
  }

  pid_t pid_;
  Fd pidfd_;
  Fd in_, out_, err_;
  const std::string& stdin_text_;
  size_t written_ = 0;
  size_t output_limit_;
  std::function<Clock::time_point()> clock_;
  Clock::time_point deadline_;
  bool stopping_ = false;      // SIGTERM was sent to the group
  bool killed_ = false;        // and then SIGKILL
  Clock::time_point stop_deadline_, kill_deadline_;
};

Clock::time_point deadline_after(Clock::time_point now, std::chrono::milliseconds limit) {
  const auto room = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::time_point::max() - now);
  return limit >= room ? Clock::time_point::max() : now + std::max(limit, std::chrono::milliseconds(0));
}

}  // namespace

ProgramResult run_program(const ProgramRun& run) {
  ignore_sigpipe_once();
  ProgramResult result;
  const std::string path = resolve(run.program, run.map_system_root);
  Pipe in, out, err;
  for (Pipe* pipe : {&in, &out, &err}) {
    if (const int e = make_pipe(*pipe)) {
      result.start_errno = e;
      return result;
    }
  }
  SpawnSetup setup(/*own_process_group=*/true);
  setup.give_stream(in.read.get(), STDIN_FILENO);
  setup.give_stream(out.write.get(), STDOUT_FILENO);
  setup.give_stream(err.write.get(), STDERR_FILENO);
  pid_t pid = 0;
  if (const int e = setup.spawn(path, run.args, pid)) {
    result.start_errno = e;
    return result;
  }
  // Only the program may hold these ends, or the streams never reach their end.
  for (Fd* end : {&in.read, &out.write, &err.write}) end->close();
  std::function<Clock::time_point()> clock = run.clock ? run.clock : [] { return Clock::now(); };
  const Clock::time_point deadline = deadline_after(clock(), run.time_limit);
  ChildSession(pid, in, out, err, run, std::move(clock), deadline).run(result);
  return result;
}

ProgramResult run_program(const std::string& program, const std::vector<std::string>& args,
                          const std::string& stdin_text, std::chrono::milliseconds time_limit) {
  ProgramRun run;
  run.program = program;
  run.args = args;
  run.stdin_text = stdin_text;
  run.time_limit = time_limit;
  return run_program(run);
}

int start_piped(const std::string& program, const std::vector<std::string>& args, PipedChild& child) {
  ignore_sigpipe_once();
  Pipe in, out;
  for (Pipe* pipe : {&in, &out}) {
    if (const int e = make_pipe(*pipe)) return e;
  }
  SpawnSetup setup;
  setup.give_stream(in.read.get(), STDIN_FILENO);
  setup.give_stream(out.write.get(), STDOUT_FILENO);
  setup.discard_stream(STDERR_FILENO);
  pid_t pid = 0;
  if (const int e = setup.spawn(program, args, pid)) return e;
  child.pid = pid;
  child.input = in.write.release();
  child.output = out.read.release();
  return 0;
}

int start_detached(const std::string& program, const std::vector<std::string>& args, bool map_system_root) {
  ignore_sigpipe_once();
  SpawnSetup setup;
  pid_t pid = 0;
  if (const int e = setup.spawn(resolve(program, map_system_root), args, pid)) return e;
  reap_in_background(pid);
  return 0;
}

}  // namespace qv
