#pragma once
// A fresh folder under TMPDIR (or /tmp), removed with everything in it when the object dies.
// Each one has a unique name, so tests running in parallel never share one.
#include <filesystem>
#include <string_view>

namespace qv::test {

class TempFolder {
 public:
  explicit TempFolder(std::string_view prefix = "qv-test");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& relative) const { return path_ / relative; }

 private:
  std::filesystem::path path_;
};

// Writes bytes to a file, making its folders first. Throws on failure.
void write_test_file(const std::filesystem::path& path, std::string_view bytes);
// The whole content of a file; empty when it cannot be read.
std::string read_test_file(const std::filesystem::path& path);

}  // namespace qv::test
