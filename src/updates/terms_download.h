#pragma once
// Fetches the terms of use published on the maker's site and stores them when they are complete
// and newer than the current ones. Every failure is silent and leaves the stored terms as they were.
#include <chrono>
#include <string>

namespace qv {

struct TermsDownload {
  std::string site_address;  // scheme and host; trailing "/" removed here
  std::chrono::milliseconds time_limit{std::chrono::seconds(25)};  // the whole exchange
  bool allow_loopback_http = false;                                 // tests only
};

inline constexpr size_t max_terms_bytes = 262'144;

// True when a newer edition was written to terms_path, byte for byte as received.
bool download_published_terms(const TermsDownload& download);

}  // namespace qv
