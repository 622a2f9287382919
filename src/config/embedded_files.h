#pragma once
// Files built into the program. The tables are generated at build time from ui/ and icons/
// (cmake/QvEmbeddedFiles.cmake); page files are stored zstd-compressed, the window icon raw.
#include <cstddef>
#include <span>
#include <string_view>

namespace qv {

struct EmbeddedFile {
  std::string_view name;    // "index.html", "app.js", ...
  std::string_view stored;  // the bytes as stored in the program
  std::size_t size = 0;     // the file's own size (after decompression)
};

struct EmbeddedFiles {
  std::span<const EmbeddedFile> files;

  const EmbeddedFile* find(std::string_view name) const {
    for (const EmbeddedFile& f : files)
      if (f.name == name) return &f;
    return nullptr;
  }
};

// The page's files (zstd frames).
EmbeddedFiles page_assets();
// The window icon: 32 x 32 RGBA pixels, row by row (stored raw).
EmbeddedFiles window_icon_pixels();

}  // namespace qv
