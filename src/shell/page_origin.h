#pragma once
// The origin the page is served from: our own URI scheme, registered with the web view as secure.
// Navigation anywhere else is refused.
#include <string>
#include <string_view>

namespace qv {

inline constexpr const char* kPageScheme = "quorvale";
inline constexpr const char* kPageOrigin = "quorvale://app";

// The address of one of the page's files, e.g. "index.html" -> "quorvale://app/index.html".
std::string page_address(std::string_view file);

// True for an address on our own origin (scheme and host exactly ours).
bool is_own_page(std::string_view uri);

}  // namespace qv
