#pragma once
// A home folder of the test's own: HOME points into a fresh temporary folder and the application
// data folder is the one below it, as on a Mac. Everything goes back when the object dies.
#include <filesystem>

#include "fakes/common/scoped_env.h"
#include "fakes/common/temp_folder.h"

namespace qv::test {

class TestHome {
 public:
  TestHome();
  const std::filesystem::path& home() const { return home_; }
  // home + "Library/Application Support/Quorvale Backup" (not created here).
  std::filesystem::path data_dir() const;

 private:
  TempFolder folder_;
  std::filesystem::path home_;
  ScopedEnv home_env_;
  ScopedEnv data_dir_env_;
};

}  // namespace qv::test
