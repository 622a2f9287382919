#pragma once
// What a download is asked with and what its completion hands back.
#include <optional>
#include <string>

namespace qv {

struct DownloadOptions {
  std::string downloads_folder;  // the folder the file is saved in
  std::string save_as_filename;  // the name it is saved under
  bool overwrite = false;        // replace a file of that name already in the folder
};

struct DownloadResult {
  std::optional<std::string> error;           // the reason for the user when it failed
  std::optional<std::string> saved_filename;  // the name it was saved under, when reported
};

}  // namespace qv
