#include "common/process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "common/platform_roots.h"
#include "common/program_reaper.h"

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

// Spawn settings of the programs that run beside us: default signal handling and an empty mask in
// the child (we ignore SIGPIPE; the child must not inherit that or anything else we changed), and no
// descriptor above 2 leaks into it.
class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawnattr_init(&attr_);
    posix_spawn_file_actions_init(&actions_);
    sigset_t defaults;
    sigfillset(&defaults);
    sigset_t empty;
    sigemptyset(&empty);
    posix_spawnattr_setsigdefault(&attr_, &defaults);
    posix_spawnattr_setsigmask(&attr_, &empty);
    posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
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

// After the program ends, how long to wait for its reaper to end what the program left behind.
// Only a process that cannot be ended at once (stuck in the kernel) holds it up this long; then it is
// reaped in the background.
constexpr auto kLeftoverGrace = std::chrono::seconds(10);

// Waits for a child on a thread of its own, so that it never stays a zombie.
void reap_in_background(pid_t pid) {
  try {
    std::thread([pid] {
      int status = 0;
      wait_retrying(pid, status, 0);
    }).detach();
  } catch (const std::system_error&) {
    // No thread for the reaper: the child stays a zombie until we exit.
  }
}

// Feeds standard input and collects both output streams until the program's reaper ends: after the
// program, with whatever the program left behind. At the time limit or the output limit the reaper
// is told to end it all.
class ChildSession {
 public:
  ChildSession(pid_t reaper, Pipe& in, Pipe& out, Pipe& err, Pipe& report, const ProgramRun& run,
               std::function<Clock::time_point()> clock, Clock::time_point deadline)
      : reaper_(reaper), pidfd_(open_process_fd(reaper)), in_(std::move(in.write)), out_(std::move(out.read)),
        err_(std::move(err.read)), report_(std::move(report.read)), stdin_text_(run.stdin_text),
        output_limit_(run.output_limit), clock_(std::move(clock)), deadline_(deadline) {
    for (const Fd* fd : {&in_, &out_, &err_, &report_}) set_nonblocking(fd->get());
    if (stdin_text_.empty()) in_.close();
  }

  void run(ProgramResult& result) {
    for (;;) {
      int status = 0;
      if (wait_retrying(reaper_, status, WNOHANG) == reaper_) {
        finish(result);
        return;
      }
      take_reports();
      if (program_status_ && Clock::now() >= *leftovers_deadline_) {
        reap_in_background(reaper_);
        finish(result);
        return;
      }
      if (!stop_sent_ && result.too_much_output) {
        stop();
      } else if (!stop_sent_ && !program_status_ && clock_() >= deadline_) {
        result.timed_out = true;
        stop();
      }
      wait_for_events(result);
    }
  }

 private:
  void stop() {
    kill(reaper_, SIGTERM);
    stop_sent_ = true;
  }

  void wait_for_events(ProgramResult& result) {
    std::array<pollfd, 5> fds{};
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
    add(report_, POLLIN);
    add(pidfd_, POLLIN);
    // Without a process descriptor the reaper's end is noticed by asking now and then.
    auto wait = std::chrono::milliseconds(pidfd_.open() ? 60000 : 20);
    if (program_status_)
      wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(*leftovers_deadline_ - Clock::now()));
    else if (!stop_sent_)
      wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(deadline_ - clock_()));
    const int ready = poll(fds.data(), count, static_cast<int>(std::max<int64_t>(wait.count(), 0)));
    if (ready <= 0) return;
    for (nfds_t i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == in_.get()) feed_input();
      else if (fds[i].fd == out_.get()) take_output(out_, result.out, result);
      else if (fds[i].fd == err_.get()) take_output(err_, result.err, result);
      else if (fds[i].fd == report_.get()) take_reports();
    }
  }

  void take_output(Fd& stream, std::string& into, ProgramResult& result) {
    const ReadState state = read_available(stream.get(), into, output_limit_);
    if (state == ReadState::ended) stream.close();
    if (state == ReadState::over_limit) result.too_much_output = true;
  }

  void take_reports() {
    while (report_.open()) {
      ReaperReport report;
      const ssize_t n = read(report_.get(), &report, sizeof report);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      if (n != static_cast<ssize_t>(sizeof report)) {
        report_.close();  // the reaper and the program are gone
        return;
      }
      if (report.kind == ReaperReport::exec_failed) exec_errno_ = report.value;
      if (report.kind == ReaperReport::program_ended && !program_status_) {
        program_status_ = report.value;
        leftovers_deadline_ = Clock::now() + kLeftoverGrace;
      }
    }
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

  // The reaper has ended (or is left to end in the background): take what is left in the pipes
  // without waiting for anything that could not be ended. Output cut off at the limit is no
  // answer, so none of it is kept.
  void finish(ProgramResult& result) {
    take_reports();
    if (exec_errno_) {
      result.start_errno = *exec_errno_;
      return;
    }
    result.started = true;
    result.exit_code = program_status_ ? exit_code_of(*program_status_) : -1;
    if (!result.too_much_output && out_.open()) take_output(out_, result.out, result);
    if (!result.too_much_output && err_.open()) take_output(err_, result.err, result);
    if (result.too_much_output) {
      result.out.clear();
      result.err.clear();
    }
  }

  pid_t reaper_;
  Fd pidfd_;
  Fd in_, out_, err_, report_;
  const std::string& stdin_text_;
  size_t written_ = 0;
  size_t output_limit_;
  std::function<Clock::time_point()> clock_;
  Clock::time_point deadline_;
  bool stop_sent_ = false;
  std::optional<int> exec_errno_;
  std::optional<int> program_status_;
  std::optional<Clock::time_point> leftovers_deadline_;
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
  Pipe in, out, err, report;
  for (Pipe* pipe : {&in, &out, &err, &report}) {
    if (const int e = make_pipe(*pipe)) {
      result.start_errno = e;
      return result;
    }
  }
  auto argv = make_argv(path, run.args);
  ReapedProgram program;
  program.path = path.c_str();
  program.argv = argv.data();
  program.envp = environ;
  program.stdin_fd = in.read.get();
  program.stdout_fd = out.write.get();
  program.stderr_fd = err.write.get();
  program.report_fd = report.write.get();
  const pid_t reaper = start_reaped(program);
  if (reaper < 0) {
    result.start_errno = -reaper;
    return result;
  }
  // Only the program may hold these ends, or the streams never reach their end.
  for (Fd* end : {&in.read, &out.write, &err.write, &report.write}) end->close();
  std::function<Clock::time_point()> clock = run.clock ? run.clock : [] { return Clock::now(); };
  const Clock::time_point deadline = deadline_after(clock(), run.time_limit);
  ChildSession(reaper, in, out, err, report, run, std::move(clock), deadline).run(result);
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
