/*
 * Creates a temporary folder, points HOME at it before the tests and removes it after them, with
 * process_home handing out its path.
 */
#include "process_home.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "fakes/common/scoped_env.h"
#include "fakes/common/temp_folder.h"
#include "fakes/common/temp_folder.h"

namespace qv::test {
namespace {

class HomeEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    dir_ = std::make_unique<TempFolder>();
    ::setenv("HOME", dir_->path().c_str(), 1);
  }
  void TearDown() override { dir_.reset(); }
  std::unique_ptr<TempFolder> dir_;
};

HomeEnvironment* environment = static_cast<HomeEnvironment*>(
    ::testing::AddGlobalTestEnvironment(new HomeEnvironment));

}  // namespace

// Valid only between SetUp and TearDown, since dir_ is null outside them.
const std::filesystem::path& process_home() { return environment->dir_->path(); }

}  // namespace qv::test
