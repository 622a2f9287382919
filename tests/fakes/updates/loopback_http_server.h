#pragma once
// A small HTTP/1.1 server on 127.0.0.1 and a port of the system's choosing, for the update tests.
//
//   qv::test::LoopbackHttpServer site;
//   site.serve("/backup/mac/latest.json", answer_with(manifest_text));
//   site.serve("/slow", stalled_for(std::chrono::seconds(5)));   // answers nothing for 5 s
//   updater_config.manifest_url = site.url("/backup/mac/latest.json");
//   site.requests();                                            // paths asked, oldest first
//   site.hold("/backup/mac/latest.json");                       // its askers wait for release()
//   site.wait_for_requests("/backup/mac/latest.json", 1);       // until it was asked once
//
// One request per connection; unknown paths get 404. The destructor ends stalls and joins.
// Given a TLS identity, it speaks HTTPS instead (url() then begins "https://").
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fakes/updates/tls_identity.h"

namespace qv::test {

struct HttpRoute {
  int status = 200;
  std::string reason = "OK";
  std::string body;
  std::string location;                 // sent as Location when not empty (redirects)
  std::chrono::milliseconds stall{0};   // wait this long before answering
};

// A route that answers the body at once.
HttpRoute answer_with(std::string body, int status = 200, std::string reason = "OK");
// A route that waits before it answers.
HttpRoute stalled_for(std::chrono::milliseconds stall, std::string body = "{}");

class LoopbackHttpServer {
 public:
  explicit LoopbackHttpServer(const TlsIdentity* tls = nullptr);
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  void serve(const std::string& path, HttpRoute route);
  // "http://127.0.0.1:{port}" followed by the path.
  std::string url(const std::string& path = "") const;
  std::vector<std::string> requests() const;
  // Until release, a request for the path is taken in (and counted) but not answered; what the
  // route is at the release is answered.
  void hold(const std::string& path);
  void release(const std::string& path);
  // Waits until the path was asked at least `count` times; false when it was not within the limit.
  bool wait_for_requests(const std::string& path, size_t count,
                         std::chrono::milliseconds limit = std::chrono::seconds(60)) const;

 private:
  void accept_loop();
  void answer(int connection);

  const TlsIdentity* tls_ = nullptr;
  int listener_ = -1;
  int port_ = 0;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;  // stopping, a request taken in, a path released
  bool stop_ = false;
  std::map<std::string, HttpRoute> routes_;
  std::set<std::string> held_;
  std::vector<std::string> requests_;
  std::vector<std::thread> workers_;
  std::thread acceptor_;
};

}  // namespace qv::test
