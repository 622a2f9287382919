#include "phone/helper/helper_reader.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>
#include <thread>
#include <utility>

#include "common/text.h"
#include "phone/helper/helper_link.h"

namespace qv {
namespace {

constexpr size_t kReadBuffer = 8192;

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Cuts the helper's output into lines. Gives false when reading must stop (a line that is not
// valid UTF-8); the caller stops at the end of the output or a read error itself.
class LineCutter {
 public:
  LineCutter(uint64_t generation, size_t max_line_bytes) : generation_(generation), max_line_bytes_(max_line_bytes) {}

  bool take(std::string_view bytes) {
    while (!bytes.empty()) {
      const size_t end = bytes.find('\n');
      const std::string_view piece = bytes.substr(0, end);
      if (!skipping_) {
        if (pending_.size() + piece.size() > max_line_bytes_) {
          skipping_ = true;
          pending_.clear();
          pending_.shrink_to_fit();
        } else {
          pending_.append(piece);
        }
      }
      if (end == std::string_view::npos) return true;
      bytes.remove_prefix(end + 1);
      if (!finish_line()) return false;
    }
    return true;
  }

  // The end of the output: a last line without a line feed is still handled.
  void finish() {
    if (!pending_.empty() || skipping_) finish_line();
  }

 private:
  bool finish_line() {
    const bool skipped = std::exchange(skipping_, false);
    std::string line = std::move(pending_);
    pending_.clear();
    if (skipped) {
      handle_unreadable_helper_line(generation_);
      return true;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!is_valid_utf8(line)) return false;
    handle_helper_line(line, generation_);
    return true;
  }

  uint64_t generation_;
  size_t max_line_bytes_;
  std::string pending_;
  bool skipping_ = false;
};

// The link forgets the helper: its input is closed (so it ends), its phones are gone and a waiting
// copy hears that it stopped. It still counts as running until the process is reaped.
void forget_helper(uint64_t generation) {
  auto link = lock_helper_link();
  if (link->generation != generation) return;
  link->helper_stdin.reset();
  link->ending = true;
  link->unanswered_gets = 0;
  clear_helper_devices(*link);
  if (link->download_slot) {
    HelperEventSender waiting = std::move(*link->download_slot);
    link->download_slot.reset();
    waiting.send(HelperEvent{{"ev", "got"}, {"ok", false}, {"msg", "The phone helper stopped."}});
  }
}

}  // namespace

void handle_helper_line(std::string_view line, uint64_t generation) {
  HelperEvent event = HelperEvent::parse(line, nullptr, /*allow_exceptions=*/false);
  if (event.is_discarded() || !event.is_object()) return handle_unreadable_helper_line(generation);
  auto link = lock_helper_link();
  if (link->generation != generation) return;
  apply_helper_event(*link, event);
}

void handle_unreadable_helper_line(uint64_t generation) {
  auto link = lock_helper_link();
  if (link->generation != generation) return;
  apply_unreadable_helper_line(*link);
}

void end_helper_process(PipedChild& child, std::chrono::milliseconds grace) {
  close_fd(child.input);
  close_fd(child.output);
  if (child.pid <= 0) return;
  const auto deadline = std::chrono::steady_clock::now() + grace;
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(child.pid, &status, WNOHANG);
    if (done == child.pid || (done < 0 && errno != EINTR)) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(child.pid, SIGKILL);
      while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
      }
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  child.pid = -1;
}

void read_helper_events(PipedChild child, uint64_t generation) {
  {
    LineCutter lines(generation, lock_helper_link()->max_line_bytes);
    std::array<char, kReadBuffer> buffer;
    for (;;) {
      const ssize_t n = ::read(child.output, buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n == 0) lines.finish();
      if (n <= 0) break;
      if (!lines.take(std::string_view(buffer.data(), static_cast<size_t>(n)))) break;
    }
  }
  close_fd(child.output);
  // The input is closed before the helper is waited for: a helper that still reads its input ends
  // only then.
  forget_helper(generation);
  const std::chrono::milliseconds grace = lock_helper_link()->end_grace;
  end_helper_process(child, grace);
  auto link = lock_helper_link();
  if (link->generation == generation) link->ending = false;
}

}  // namespace qv
