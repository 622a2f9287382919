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

}  // namespace

std::optional<int> defer_to_running_program(const std::filesystem::path& data_folder,
                                            std::function<void()> bring_forward) {
  std::error_code ignored;
  std::filesystem::create_directories(data_folder, ignored);
  const FileDescriptor folder(::open(data_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.valid()) return go_on_unchecked(errno);
  // Close-on-exec: a program this one starts (the camera helper, a drive's daemon) must not keep
  // the lock once this process ends, and a restart in place takes it anew.
  FileDescriptor lock(::openat(folder.get(), kOneProgramLockName, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!lock.valid()) return go_on_unchecked(errno);
  const auto patience_ends = Clock::now() + kNobodyTherePatience;
  for (;;) {
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) {
      if (int error = serve_forward_requests(folder.get(), std::move(bring_forward)))
        say("Quorvale Backup cannot hear when it is opened again (" + os_error_text(error) + ").");
      lock.release();  // held until the process ends
      return std::nullopt;
    }
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return go_on_unchecked(errno);
    switch (ask_to_come_forward(folder.get())) {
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
