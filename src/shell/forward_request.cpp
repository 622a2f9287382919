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
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "common/file_descriptor.h"
#include "common/random_bytes.h"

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

// A socket's name: this prefix, random hexadecimal, this suffix.
constexpr std::string_view kSocketPrefix = "running-";
constexpr std::string_view kSocketSuffix = ".sock";
constexpr size_t kSocketRandomBytes = 8;
constexpr size_t kSocketNameLength = kSocketPrefix.size() + 2 * kSocketRandomBytes + kSocketSuffix.size();
constexpr int kNameTries = 8;

std::string new_socket_name() {
  return std::string(kSocketPrefix) + random_hex(kSocketRandomBytes) + std::string(kSocketSuffix);
}

bool is_socket_name(std::string_view name) {
  if (name.size() != kSocketNameLength || !name.starts_with(kSocketPrefix) || !name.ends_with(kSocketSuffix))
    return false;
  for (char c : name.substr(kSocketPrefix.size(), 2 * kSocketRandomBytes))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// The socket's name that the lock file holds (one line), when it holds one of ours.
std::optional<std::string> recorded_socket_name(int lock_file) {
  char bytes[kSocketNameLength + 2];
  ssize_t got;
  while ((got = ::pread(lock_file, bytes, sizeof bytes, 0)) < 0 && errno == EINTR) {
  }
  if (got != ssize_t(kSocketNameLength + 1) || bytes[kSocketNameLength] != '\n') return std::nullopt;
  std::string name(bytes, kSocketNameLength);
  if (!is_socket_name(name)) return std::nullopt;
  return name;
}

int record_socket_name(int lock_file, const std::string& name) {
  const std::string line = name + "\n";
  if (::ftruncate(lock_file, 0) != 0) return errno;
  ssize_t wrote;
  while ((wrote = ::pwrite(lock_file, line.data(), line.size(), 0)) < 0 && errno == EINTR) {
  }
  if (wrote < 0) return errno;
  return size_t(wrote) == line.size() ? 0 : EIO;
}

// Only a socket of ours goes: the name is ours, but what stands there is looked at all the same.
void remove_left_socket(int folder, const std::string& name) {
  struct stat left {};
  if (::fstatat(folder, name.c_str(), &left, AT_SYMLINK_NOFOLLOW) == 0 && S_ISSOCK(left.st_mode) &&
      left.st_uid == ::geteuid())
    ::unlinkat(folder, name.c_str(), 0);
}

// The socket's address through the folder's descriptor, so that it fits however long the data
// folder's path is, and names the folder that was opened even if its path changed since.
bool address_in(int folder, const std::string& name, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  const int length =
      std::snprintf(address.sun_path, sizeof address.sun_path, "/proc/self/fd/%d/%s", folder, name.c_str());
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

int serve_forward_requests(int data_folder, int lock_file, std::function<void()> bring_forward) {
  // This process holds the lock, so the socket the file names is one a program that ended left.
  if (const auto left = recorded_socket_name(lock_file)) remove_left_socket(data_folder, *left);
  FileDescriptor listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener.valid()) return errno;
  std::string name;
  for (int tries = 1;; ++tries) {
    name = new_socket_name();
    sockaddr_un address;
    if (!address_in(data_folder, name, address)) return ENAMETOOLONG;
    if (::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) break;
    if (errno != EADDRINUSE || tries == kNameTries) return errno;
  }
  int error = 0;
  if (::fchmodat(data_folder, name.c_str(), 0600, 0) != 0 || ::listen(listener.get(), 8) != 0) error = errno;
  // Named only once it listens, so a start that reads the name can call at once.
  if (error == 0) error = record_socket_name(lock_file, name);
  if (error != 0) {
    ::unlinkat(data_folder, name.c_str(), 0);
    return error;
  }
  std::thread([listener = listener.release(), bring_forward = std::move(bring_forward)] {
    serve(listener, bring_forward);
  }).detach();
  return 0;
}

ForwardAnswer ask_to_come_forward(int data_folder, int lock_file) {
  // A program that has just taken the lock names its socket a moment later.
  const auto name = recorded_socket_name(lock_file);
  if (!name) return ForwardAnswer::nobody_there;
  sockaddr_un address;
  if (!address_in(data_folder, *name, address)) return ForwardAnswer::no_answer;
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
