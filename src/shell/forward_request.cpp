#include "shell/forward_request.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>

#include "common/file_descriptor.h"

namespace qv {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::string_view kRequest = "forward\n";
constexpr std::string_view kAnswer = "ok\n";
// What a line may hold before it is no request of ours.
constexpr size_t kMostBytes = 64;
// The running program answers at once; a caller that sends nothing is let go after this.
constexpr auto kRequestWait = 2s;
// A running program that is busy (a loaded machine, a job starting) still answers well within it.
constexpr auto kAnswerWait = 10s;

// The socket's address through the folder's descriptor, so that it fits however long the data
// folder's path is, and names the folder that was opened even if its path changed since.
bool address_in(int folder, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  const int length = std::snprintf(address.sun_path, sizeof address.sun_path, "/proc/self/fd/%d/%s", folder,
                                   kForwardSocketName);
  return length > 0 && size_t(length) < sizeof address.sun_path;
}

bool same_user(int socket) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return ::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
}

// What came from the peer: a whole line of at most kMostBytes, or why not.
struct Heard {
  enum class How { line, closed, other } how = How::other;  // other: too long, or too slow
  std::string line;
};

Heard read_line(int socket, Clock::time_point deadline) {
  Heard heard;
  while (heard.line.size() < kMostBytes) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return heard;
    pollfd ready{socket, POLLIN, 0};
    const int polled = ::poll(&ready, 1, int(left));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return heard;
    char buffer[kMostBytes];
    const ssize_t got = ::recv(socket, buffer, kMostBytes - heard.line.size(), 0);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) {
      heard.how = Heard::How::closed;
      return heard;
    }
    heard.line.append(buffer, size_t(got));
    if (heard.line.find('\n') != std::string::npos) {
      if (heard.line.back() == '\n') heard.how = Heard::How::line;
      return heard;
    }
  }
  return heard;
}

bool is(const Heard& heard, std::string_view line) { return heard.how == Heard::How::line && heard.line == line; }

bool send_all(int socket, std::string_view text) {
  while (!text.empty()) {
    const ssize_t sent = ::send(socket, text.data(), text.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    text.remove_prefix(size_t(sent));
  }
  return true;
}

void serve(int listener, const std::function<void()>& bring_forward) {
  for (;;) {
    FileDescriptor client(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
    if (!client.valid()) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      // Out of descriptors or memory for a moment: the service must outlive it.
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        std::this_thread::sleep_for(100ms);
        continue;
      }
      return;
    }
    if (!same_user(client.get())) continue;
    if (!is(read_line(client.get(), Clock::now() + kRequestWait), kRequest)) continue;
    bring_forward();
    send_all(client.get(), kAnswer);
  }
}

}  // namespace

int serve_forward_requests(int data_folder, std::function<void()> bring_forward) {
  sockaddr_un address;
  if (!address_in(data_folder, address)) return ENAMETOOLONG;
  // This process holds the lock, so a socket there is one a program that ended left behind.
  struct stat left {};
  if (::fstatat(data_folder, kForwardSocketName, &left, AT_SYMLINK_NOFOLLOW) == 0) {
    if (!S_ISSOCK(left.st_mode)) return EEXIST;
    if (::unlinkat(data_folder, kForwardSocketName, 0) != 0) return errno;
  }
  FileDescriptor listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener.valid()) return errno;
  if (::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return errno;
  if (::fchmodat(data_folder, kForwardSocketName, 0600, 0) != 0 || ::listen(listener.get(), 8) != 0) return errno;
  std::thread([listener = listener.release(), bring_forward = std::move(bring_forward)] {
    serve(listener, bring_forward);
  }).detach();
  return 0;
}

ForwardAnswer ask_to_come_forward(int data_folder) {
  sockaddr_un address;
  if (!address_in(data_folder, address)) return ForwardAnswer::no_answer;
  // Never waits to be let in: a program too busy to take the call counts as one not there yet.
  FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!socket.valid()) return ForwardAnswer::no_answer;
  if (::connect(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    return errno == ENOENT || errno == ECONNREFUSED || errno == EAGAIN ? ForwardAnswer::nobody_there
                                                                        : ForwardAnswer::no_answer;
  if (!same_user(socket.get())) return ForwardAnswer::no_answer;
  if (!send_all(socket.get(), kRequest)) return ForwardAnswer::nobody_there;
  const Heard answer = read_line(socket.get(), Clock::now() + kAnswerWait);
  if (is(answer, kAnswer)) return ForwardAnswer::brought_forward;
  // A program that ended before it answered closes the call; one that is there answers or is silent.
  return answer.how == Heard::How::closed && answer.line.empty() ? ForwardAnswer::nobody_there
                                                                 : ForwardAnswer::no_answer;
}

}  // namespace qv
