#include "common/platform_roots.h"

#include <gtest/gtest.h>

#include "fakes/common/scoped_env.h"

namespace qv {
namespace {

using test::ScopedEnv;

TEST(PlatformRoots, HomeComesFromHomeVariable) {
  ScopedEnv home("HOME", "/Users/ann");
  ScopedEnv data("QV_APP_DATA_DIR", std::nullopt);
  EXPECT_EQ(home_folder(), std::filesystem::path("/Users/ann"));
  EXPECT_EQ(application_support_folder(), "/Users/ann/Library/Application Support");
  EXPECT_EQ(app_data_folder(), "/Users/ann/Library/Application Support/Quorvale Backup");
  EXPECT_EQ(desktop_folder(), "/Users/ann/Desktop");
}

TEST(PlatformRoots, EmptyHomeFallsBackOnThePasswordEntry) {
  ScopedEnv home("HOME", "");
  auto found = home_folder();
  // Whatever the entry says, it is not the empty variable.
  if (found) {
    EXPECT_FALSE(found->empty());
  }
  EXPECT_EQ(home_folder_or_shared(), found.value_or("/Users/Shared"));
}

TEST(PlatformRoots, DefaultsAreTheMacPaths) {
  ScopedEnv a("QV_VOLUMES_DIR", std::nullopt), b("QV_APPLICATIONS_DIR", std::nullopt),
      c("QV_USBMUXD_SOCKET", ""), d("QV_SYSTEM_ROOT", std::nullopt), e("QV_HELPER_PATH", std::nullopt);
  EXPECT_EQ(volumes_root(), "/Volumes");
  {
    ScopedEnv f("QV_SYSTEM_VOLUME_DIR", std::nullopt);
    EXPECT_EQ(system_volume_folders(), (std::vector<std::filesystem::path>{"/", "/System/Volumes/Data"}));
  }
  EXPECT_EQ(applications_root(), "/Applications");
  EXPECT_EQ(usbmuxd_socket_path(), "/var/run/usbmuxd");
  EXPECT_EQ(system_program("/usr/sbin/diskutil"), "/usr/sbin/diskutil");
  EXPECT_EQ(helper_program_path(), own_program_path().parent_path() / "qv-phone");
  EXPECT_TRUE(std::filesystem::exists(own_program_path()));
}

TEST(PlatformRoots, VariablesMoveEachRoot) {
  ScopedEnv a("QV_VOLUMES_DIR", "/tmp/v"), b("QV_APPLICATIONS_DIR", "/tmp/apps"), c("QV_USBMUXD_SOCKET", "/tmp/mux"),
      d("QV_SYSTEM_ROOT", "/tmp/root"), e("QV_HELPER_PATH", "/tmp/helper"), f("QV_APP_DATA_DIR", "/tmp/data");
  EXPECT_EQ(volumes_root(), "/tmp/v");
  {
    ScopedEnv g("QV_SYSTEM_VOLUME_DIR", "/tmp/disk");
    EXPECT_EQ(system_volume_folders(), (std::vector<std::filesystem::path>{"/tmp/disk"}));
  }
  EXPECT_EQ(applications_root(), "/tmp/apps");
  EXPECT_EQ(usbmuxd_socket_path(), "/tmp/mux");
  EXPECT_EQ(system_program("/usr/sbin/diskutil"), "/tmp/root/usr/sbin/diskutil");
  EXPECT_EQ(helper_program_path(), "/tmp/helper");
  EXPECT_EQ(app_data_folder(), "/tmp/data");
}

}  // namespace
}  // namespace qv
