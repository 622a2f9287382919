#include "fakes/app/test_home.h"

namespace qv::test {

TestHome::TestHome()
    : folder_("qv-home"),
      home_(folder_.path() / "home"),
      home_env_("HOME", home_.string()),
      data_dir_env_("QV_APP_DATA_DIR", std::nullopt) {
  std::filesystem::create_directories(home_);
}

std::filesystem::path TestHome::data_dir() const {
  return home_ / "Library" / "Application Support" / "Quorvale Backup";
}

}  // namespace qv::test
