#include "shell/one_program.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <system_error>
#include <thread>

#include "common/file_descriptor.h"
#include "common/json_record.h"
#include "common/private_lock.h"
#include "shell/forward_request.h"

namespace qv {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A program holds the lock without a socket to answer at only while it starts (the two steps
// follow each other at once) or while it ends (its process lets go of both); either passes soon.
constexpr auto kNobodyTherePatience = 5s;
constexpr auto kLookAgainAfter = 50ms;

void say(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

std::optional<int> go_on_unchecked(int error) {
  say("Quorvale Backup cannot make sure that it runs only once (" + os_error_text(error) + "); it starts anyway.");
  return std::nullopt;
}

std::optional<int> end_unanswered() {
  say(kRunningProgramSilentText);
  return 1;
}

// The lock a start met: held by this start, held by the program that runs, or none to be had.
struct OneProgramLock {
  enum class State { ours, taken, none } state = State::none;
  PrivateLock file;             // ours: the lock file, unless the folder itself is the lock
  FileDescriptor folder;        // ours: the data folder itself, when it is the lock
  FileDescriptor holders_file;  // taken: the holder's lock file, which names its socket (none for the folder)
  int error = 0;                // none: why
};

// The first place this user's starts all meet: running.lock when it is ours, else a file of this
// user's own name, else the data folder itself.
OneProgramLock take_one_program_lock(int folder) {
  const std::string own_name = "running-" + std::to_string(::geteuid()) + ".lock";
  OneProgramLock lock;
  for (const std::string& name : {std::string(kOneProgramLockName), own_name}) {
    switch (lock.file.take(folder, name, PrivateLock::Opening::make_or_read)) {
      case PrivateLock::Outcome::held:
        lock.state = OneProgramLock::State::ours;
        return lock;
      case PrivateLock::Outcome::busy:
        // Ours (it was opened as ours a moment ago): read without the lock, for the socket's name.
        lock.state = OneProgramLock::State::taken;
        lock.holders_file = FileDescriptor(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        return lock;
      case PrivateLock::Outcome::anothers:
      case PrivateLock::Outcome::unlockable:
        lock.error = lock.file.error();
        break;
    }
  }
  // No file can be made or read here (a full or read-only folder without one): the folder itself.
  FileDescriptor itself(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!itself.valid()) return lock;
  int locked;
  while ((locked = ::flock(itself.get(), LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (locked == 0) {
    lock.state = OneProgramLock::State::ours;
    lock.folder = std::move(itself);
  } else if (errno == EWOULDBLOCK) {
    lock.state = OneProgramLock::State::taken;
  }
  return lock;
}

}  // namespace

std::optional<int> defer_to_running_program(const std::filesystem::path& data_folder,
                                            std::function<void()> bring_forward) {
  std::error_code ignored;
  std::filesystem::create_directories(data_folder, ignored);
  const FileDescriptor folder(::open(data_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.valid()) return go_on_unchecked(errno);
  const auto patience_ends = Clock::now() + kNobodyTherePatience;
  for (;;) {
    // Opened close-on-exec: a program this one starts (the camera helper, a drive's daemon) must not
    // keep the lock once this process ends, and a restart in place takes it anew.
    OneProgramLock lock = take_one_program_lock(folder.get());
    if (lock.state == OneProgramLock::State::none) return go_on_unchecked(lock.error);
    if (lock.state == OneProgramLock::State::ours) {
      // A lock that could not be written (or the folder itself) names no socket: later starts end
      // with the sentence instead of bringing this window forward, and no second program runs.
      const int error = lock.file.held() && lock.file.writable()
                            ? serve_forward_requests(folder.get(), lock.file.file(), std::move(bring_forward))
                            : EROFS;
      if (error != 0) say("Quorvale Backup cannot hear when it is opened again (" + os_error_text(error) + ").");
      static OneProgramLock held_until_the_process_ends;
      held_until_the_process_ends = std::move(lock);
      return std::nullopt;
    }
    const int holders_file = lock.holders_file.get();
    switch (holders_file < 0 ? ForwardAnswer::nobody_there : ask_to_come_forward(folder.get(), holders_file)) {
      case ForwardAnswer::brought_forward:
        return 0;
      case ForwardAnswer::no_answer:
        return end_unanswered();
      case ForwardAnswer::nobody_there:
        break;
    }
    if (Clock::now() >= patience_ends) return end_unanswered();
    std::this_thread::sleep_for(kLookAgainAfter);
  }
}

}  // namespace qv
