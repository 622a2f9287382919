/*
 * Serves canned HTTP answers to tests from one accepting thread and one worker thread per
 * connection. A worker reads the request head, records the path, waits out a hold or stall, and
 * then sends the route's answer. Routes, holds, recorded requests and the stop flag are shared
 * under one mutex, and one condition variable announces their changes. The destructor sets the
 * flag, wakes the waiters and joins the threads before the listener is closed.
 */
#include "fakes/updates/loopback_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace qv::test {

namespace {

// One accepted connection, plain or over TLS.
class Connection {
 public:
  // Without an identity ssl_ stays null, and that alone selects the plain socket calls later. The
  // descriptor is borrowed: the worker that accepted it closes it after this object is gone.
  Connection(int fd, const TlsIdentity* tls) : fd_(fd) {
    if (!tls) return;
    ssl_ = SSL_new(tls->server_context());
    SSL_set_fd(ssl_, fd);
    if (SSL_accept(ssl_) != 1) failed_ = true;
  }
  ~Connection() {
    if (ssl_) {
      // OpenSSL does not allow a shutdown on a connection whose handshake failed, so that one is
      // just freed.
      if (!failed_) SSL_shutdown(ssl_);
      SSL_free(ssl_);
    }
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool failed() const { return failed_; }
  ssize_t receive(char* buffer, size_t size) {
    return ssl_ ? SSL_read(ssl_, buffer, static_cast<int>(size)) : ::recv(fd_, buffer, size, 0);
  }
  void send_all(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      // One call may take only part of the bytes, so the loop goes on from where it stopped.
      // MSG_NOSIGNAL turns a client that hung up into an error return instead of a SIGPIPE that
      // would end the test program.
      const ssize_t n = ssl_ ? SSL_write(ssl_, bytes.data() + done, static_cast<int>(bytes.size() - done))
                             : ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }

 private:
  int fd_;
  SSL* ssl_ = nullptr;
  bool failed_ = false;
};

}  // namespace

HttpRoute answer_with(std::string body, int status, std::string reason) {
  HttpRoute route;
  route.status = status;
  route.reason = std::move(reason);
  route.body = std::move(body);
  return route;
}

HttpRoute stalled_for(std::chrono::milliseconds stall, std::string body) {
  HttpRoute route = answer_with(std::move(body));
  route.stall = stall;
  return route;
}

LoopbackHttpServer::LoopbackHttpServer(const TlsIdentity* tls) : tls_(tls) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port; getsockname below writes the chosen one back into
  // the address.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("the loopback test server could not listen");
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { accept_loop(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
  {
    // The flag changes under the mutex so that a worker between testing its condition and falling
    // asleep cannot miss the wake-up.
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  ::shutdown(listener_, SHUT_RDWR);
  // The acceptor is what adds workers, so once it is joined the list is final and can be walked
  // without the lock.
  acceptor_.join();
  for (auto& worker : workers_) worker.join();
  ::close(listener_);
}

void LoopbackHttpServer::serve(const std::string& path, HttpRoute route) {
  std::lock_guard lock(mutex_);
  routes_[path] = std::move(route);
}

std::string LoopbackHttpServer::url(const std::string& path) const {
  return (tls_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_) + path;
}

std::vector<std::string> LoopbackHttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void LoopbackHttpServer::hold(const std::string& path) {
  std::lock_guard lock(mutex_);
  held_.insert(path);
}

void LoopbackHttpServer::release(const std::string& path) {
  {
    std::lock_guard lock(mutex_);
    held_.erase(path);
  }
  changed_.notify_all();
}

bool LoopbackHttpServer::wait_for_requests(const std::string& path, size_t count,
                                           std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  // Counts exact matches of the path, repeats included, and looks again after each notification.
  return changed_.wait_for(lock, limit, [&] { return size_t(std::count(requests_.begin(), requests_.end(), path)) >= count; });
}

void LoopbackHttpServer::accept_loop() {
  for (;;) {
    // The 100 ms limit makes the loop look at stop_ regularly even when no client connects.
    pollfd waiting{listener_, POLLIN, 0};
    ::poll(&waiting, 1, 100);
    {
      std::lock_guard lock(mutex_);
      if (stop_) return;
    }
    if (!(waiting.revents & POLLIN)) continue;
    const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    std::lock_guard lock(mutex_);
    // The worker needs this same mutex to record its request, so it waits there until the list has
    // been updated.
    workers_.emplace_back([this, connection] {
      answer(connection);
      ::close(connection);
    });
  }
}

void LoopbackHttpServer::answer(int fd) {
  Connection connection(fd, tls_);
  if (connection.failed()) return;
  std::string request;
  char buffer[4096];
  // Reads up to the blank line that ends the headers; a client that closes before it gets no
  // answer and is not recorded.
  while (request.find("\r\n\r\n") == std::string::npos) {
    const ssize_t n = connection.receive(buffer, sizeof buffer);
    if (n <= 0) return;
    request.append(buffer, static_cast<size_t>(n));
  }
  // For "GET /slow HTTP/1.1" the first space is at 3, so the path starts at 4 and runs 5
  // characters to the space at 9.
  const size_t path_start = request.find(' ') + 1;
  const std::string path = request.substr(path_start, request.find(' ', path_start) - path_start);

  HttpRoute route = answer_with("not here", 404, "Not Found");
  {
    std::unique_lock lock(mutex_);
    // Recorded before the waits below, so wait_for_requests sees a request that is still held or
    // stalled.
    requests_.push_back(path);
    changed_.notify_all();
    changed_.wait(lock, [&] { return stop_ || !held_.contains(path); });
    if (stop_) return;
    // Looked up after the hold, so a route served meanwhile counts. It is copied, so a change
    // during the stall no longer affects this answer.
    if (auto found = routes_.find(path); found != routes_.end()) route = found->second;
    // Waiting on the condition variable gives up the mutex, so other requests go on during the
    // stall; true means the server is stopping and nothing is sent.
    if (route.stall.count() > 0 && changed_.wait_for(lock, route.stall, [this] { return stop_; })) return;
  }
  std::string head = "HTTP/1.1 " + std::to_string(route.status) + " " + route.reason + "\r\n";
  head += "Content-Length: " + std::to_string(route.body.size()) + "\r\nConnection: close\r\n";
  if (!route.location.empty()) head += "Location: " + route.location + "\r\n";
  connection.send_all(head + "\r\n" + route.body);
}

}  // namespace qv::test
