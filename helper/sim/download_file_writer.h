#pragma once
// Writes a downloaded file into its folder: the bytes go to a hidden temporary file there, which is
// renamed over the requested name only once complete, so a link of that name is replaced, not followed.
#include <filesystem>
#include <string>
#include <string_view>

namespace qv {

class DownloadFileWriter {
 public:
  DownloadFileWriter() = default;
  DownloadFileWriter(const DownloadFileWriter&) = delete;
  DownloadFileWriter& operator=(const DownloadFileWriter&) = delete;
  ~DownloadFileWriter();  // removes an unfinished temporary file

  // Each returns an empty text, or the reason it failed, for the user.
  std::string open(const std::filesystem::path& folder, std::string_view name, bool overwrite);
  std::string append(std::string_view bytes);
  std::string commit();

 private:
  void discard();

  int fd_ = -1;
  std::filesystem::path temp_path_;
  std::filesystem::path final_path_;
  bool overwrite_ = true;
};

}  // namespace qv
