#pragma once
// What the page's scheme answers for one path: the stored file, decompressed, with its content
// type and the page's security headers; 404 for anything that is not one of the page's files.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/embedded_files.h"

namespace qv {

struct AssetResponse {
  int status = 404;
  std::string content_type = "text/plain; charset=utf-8";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

AssetResponse serve_page_file(const EmbeddedFiles& files, std::string_view path, const std::string& policy);

// The content type for a file name by its extension.
std::string content_type_for(std::string_view name);

}  // namespace qv
