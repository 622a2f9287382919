#include "common/fold_case.h"

#include "common/text.h"

namespace qv {
namespace {

bool is_ascii(std::string_view text) {
  for (unsigned char c : text)
    if (c >= 0x80) return false;
  return true;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

}  // namespace

std::string lower_text(std::string_view utf8) {
  if (!is_ascii(utf8)) return lower_unicode(is_valid_utf8(utf8) ? std::string(utf8) : utf8_lossy(utf8));
  std::string out(utf8);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

std::string lower_path_text(const std::filesystem::path& path) {
  return lower_text(path.native());
}

}  // namespace qv
