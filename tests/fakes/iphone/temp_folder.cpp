#include "fakes/iphone/temp_folder.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace qv::test {

TempFolder::TempFolder() {
  // Short names: Unix socket paths must stay under 108 bytes.
  std::string pattern = "/tmp/qvi-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace qv::test
