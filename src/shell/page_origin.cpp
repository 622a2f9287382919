#include "shell/page_origin.h"

namespace qv {

std::string page_address(std::string_view file) { return std::string(kPageOrigin) + "/" + std::string(file); }

bool is_own_page(std::string_view uri) {
  std::string_view origin = kPageOrigin;
  if (!uri.starts_with(origin)) return false;
  std::string_view rest = uri.substr(origin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

}  // namespace qv
