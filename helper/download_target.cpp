#include "helper/download_target.h"

namespace qv {

std::optional<std::string> download_target_refusal(std::string_view folder, std::string_view name) {
  // A NUL would cut the folder short and an empty one would mean the working folder.
  bool folder_ok = !folder.empty() && folder.find('\0') == std::string_view::npos;
  if (folder_ok && is_plain_file_name(name)) return std::nullopt;
  return "The file was not saved because its folder or file name is not allowed.";
}

}  // namespace qv
