#pragma once
// One GET over HTTPS with libcurl: a time limit for the whole exchange, a cap on the body, and
// redirects followed only to HTTPS addresses.
#include <chrono>
#include <cstddef>
#include <string>
#include <variant>

namespace qv {

struct HttpsRequest {
  std::string url;
  std::chrono::milliseconds time_limit{std::chrono::seconds(60)};
  size_t max_body = 1 << 20;
  // Tests only: also plain http to a loopback host (127.0.0.1, ::1, localhost). Production never sets it.
  bool allow_loopback_http = false;
  // Tests only: trust this PEM certificate in place of the system's authorities. Production leaves it empty.
  std::string trusted_certificate_file;
};

struct HttpsAnswer {
  long status = 0;
  std::string status_text;  // "404 Not Found": the code and its reason phrase
  std::string body;
};

struct HttpsFailure {
  std::string text;  // the transfer's own description, e.g. "Timeout was reached"
};

std::variant<HttpsAnswer, HttpsFailure> https_get(const HttpsRequest& request);

}  // namespace qv
