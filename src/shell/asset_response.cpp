#include "shell/asset_response.h"

#include <zstd.h>

namespace qv {
namespace {

struct TypeByExtension {
  std::string_view extension;
  std::string_view type;
};
constexpr TypeByExtension kTypes[] = {
    {".html", "text/html; charset=utf-8"},       {".js", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},         {".json", "application/json"},
    {".png", "image/png"},                       {".svg", "image/svg+xml"},
    {".jpg", "image/jpeg"},                      {".ico", "image/x-icon"},
    {".woff2", "font/woff2"},                    {".txt", "text/plain; charset=utf-8"},
};

bool decompress(const EmbeddedFile& file, std::string& out) {
  out.assign(file.size, '\0');
  size_t n = ZSTD_decompress(out.data(), out.size(), file.stored.data(), file.stored.size());
  return !ZSTD_isError(n) && n == file.size;
}

}  // namespace

std::string content_type_for(std::string_view name) {
  for (const auto& t : kTypes)
    if (name.ends_with(t.extension)) return std::string(t.type);
  return "application/octet-stream";
}

AssetResponse serve_page_file(const EmbeddedFiles& files, std::string_view path, const std::string& policy) {
  AssetResponse r;
  r.headers = {{"Content-Security-Policy", policy},
               {"X-Content-Type-Options", "nosniff"},
               {"Cache-Control", "no-store"}};
  std::string_view name = path == "/" ? std::string_view("index.html") : path;
  if (name.starts_with('/')) name.remove_prefix(1);
  const EmbeddedFile* file = name.find('/') == std::string_view::npos ? files.find(name) : nullptr;
  if (!file) {
    r.body = "Not found";
    return r;
  }
  if (!decompress(*file, r.body)) {
    r.status = 500;
    r.body = "The program's copy of this file is damaged.";
    return r;
  }
  r.status = 200;
  r.content_type = content_type_for(name);
  r.headers.emplace_back("Content-Type", r.content_type);
  return r;
}

}  // namespace qv
