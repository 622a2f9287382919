/*
 * Performs one GET on a fresh libcurl handle and returns either the server's answer or a sentence
 * saying why there is none. The address is judged first, then the handle is limited to the
 * permitted protocols before anything is sent. During curl_easy_perform the two callbacks fill a
 * Transfer on the caller's stack, which is read once that call returns. An HTTP error such as 404
 * counts as an answer, not as a failure.
 */
#include "updates/https_get.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <string_view>

#include "common/text.h"

namespace qv {

namespace {

// Must run before the first handle is made. Threads that arrive together wait here until the one
// initialisation is done.
void init_curl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What the callbacks and https_get share through libcurl's user pointer; it has to outlive the
// transfer.
struct Transfer {
  size_t max_body = 0;
  bool too_large = false;
  std::string body;
  std::string reason;  // of the last status line (the answer after any redirects)
};

// libcurl delivers the body in pieces of any size; returning a count other than the one received
// makes it stop.
size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t n = size * count;
  // The body never grows past max_body, so this subtraction cannot wrap, whereas adding n to the
  // size could. With a cap of 10 and 8 bytes held, a piece of 2 fits and a piece of 3 ends the
  // transfer.
  if (n > t.max_body - t.body.size()) {
    t.too_large = true;
    return 0;  // ends the transfer with a write error
  }
  t.body.append(data, n);
  return n;
}

// Called for the header lines of each response, redirects included, so a later status line
// replaces the reason of an earlier one.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    // "HTTP/1.1 404 Not Found\r\n": the reason is what follows the code.
    const size_t code = line.find(' ');
    // The search stops at a missing first space, because npos + 1 would wrap to 0 and start over.
    // In the example the spaces are at 8 and 12, so the reason starts at 13.
    const size_t reason = code == std::string_view::npos ? code : line.find(' ', code + 1);
    t.reason = reason == std::string_view::npos ? std::string() : trim_ascii(line.substr(reason + 1));
  }
  return size * count;
}

// The standard phrase, for answers (HTTP/2) that carry none of their own.
std::string_view standard_reason(long status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 410: return "Gone";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "";
  }
}

bool is_loopback_http(const std::string& url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return false;
  char* scheme = nullptr;
  char* host = nullptr;
  // A part that cannot be read leaves its pointer null, which counts as not loopback.
  curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0);
  curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0);
  const bool loopback = scheme && host && std::string_view(scheme) == "http" &&
                        (std::string_view(host) == "127.0.0.1" || std::string_view(host) == "[::1]" ||
                         std::string_view(host) == "localhost");
  // Both strings were allocated by libcurl and belong to this function; curl_free accepts null.
  curl_free(scheme);
  curl_free(host);
  return loopback;
}

}  // namespace

std::variant<HttpsAnswer, HttpsFailure> https_get(const HttpsRequest& request) {
  init_curl();
  const bool plain_loopback = request.allow_loopback_http && is_loopback_http(request.url);
  if (!plain_loopback && !request.url.starts_with("https://"))
    return HttpsFailure{"Only secure (https) addresses are used: " + request.url};

  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return HttpsFailure{"The network library could not start"};
  Transfer transfer;
  transfer.max_body = request.max_body;
  char error_text[CURL_ERROR_SIZE] = {};
  // One list serves both the first address and the redirects.
  const char* protocols = plain_loopback ? "http,https" : "https";

  CURL* c = curl.get();
  // The https-only rule must hold or nothing is fetched (an older libcurl would ignore it silently).
  if (curl_easy_setopt(c, CURLOPT_URL, request.url.c_str()) != CURLE_OK ||
      curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, protocols) != CURLE_OK ||
      curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, protocols) != CURLE_OK)  // https may only lead to https
    return HttpsFailure{"The network library cannot limit itself to secure (https) addresses"};
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  // Covers the whole transfer, redirects included; libcurl takes 0 as no limit.
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(request.time_limit.count()));
  // Keeps libcurl from using signals for its timeouts, which would disturb a program with several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // Refuses early when the server announces too large a size; on_body enforces the cap when no
  // size is announced.
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_body));
  curl_easy_setopt(c, CURLOPT_USERAGENT, "Quorvale Backup/" QV_VERSION);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_text);
  if (!request.trusted_certificate_file.empty())
    curl_easy_setopt(c, CURLOPT_CAINFO, request.trusted_certificate_file.c_str());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);

  const CURLcode result = curl_easy_perform(c);
  // Comes before the general check, since a stop by on_body is reported as a write error, which
  // would hide the real cause.
  if (transfer.too_large || result == CURLE_FILESIZE_EXCEEDED)
    return HttpsFailure{"The answer is larger than " + std::to_string(request.max_body) + " bytes"};
  if (result != CURLE_OK)
    return HttpsFailure{error_text[0] ? std::string(error_text) : std::string(curl_easy_strerror(result))};

  HttpsAnswer answer;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &answer.status);
  std::string reason = transfer.reason.empty() ? std::string(standard_reason(answer.status)) : transfer.reason;
  // A status with neither a reason of its own nor a standard one gives the number alone, such as
  // "299".
  answer.status_text = std::to_string(answer.status) + (reason.empty() ? "" : " " + reason);
  answer.body = std::move(transfer.body);
  return answer;
}

}  // namespace qv
