/*
 * Makes one temporary folder per process on first request and removes it with its contents at
 * normal exit.
 */
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "fuzz_check.h"

namespace qv::fuzz {
namespace {

struct OwnFolder {
  std::string path;
  OwnFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qv-fuzz-XXXXXX").string();
    // mkdtemp overwrites the X's in place, so pattern then holds the real name.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
    path = pattern;
  }
  ~OwnFolder() {
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

}  // namespace

const std::string& private_folder() {
  static OwnFolder folder;
  return folder.path;
}

}  // namespace qv::fuzz
