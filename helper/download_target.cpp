#include "helper/download_target.h"

#include <algorithm>

namespace qv {

namespace {
bool is_control(char c) {
  auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}
}  // namespace

bool is_plain_file_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find('/') == std::string_view::npos && std::ranges::none_of(name, is_control);
}

std::optional<std::string> download_target_refusal(std::string_view folder, std::string_view name) {
  // A NUL would cut the folder short and an empty one would mean the working folder.
  bool folder_ok = !folder.empty() && folder.find('\0') == std::string_view::npos;
  if (folder_ok && is_plain_file_name(name)) return std::nullopt;
  return "The file was not saved because its folder or file name is not allowed.";
}

}  // namespace qv
