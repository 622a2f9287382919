#include <gtest/gtest.h>

#include "fakes/common/fake_system_root.h"
#include "fakes/common/scoped_env.h"
#include "fakes/common/temp_folder.h"
#include "mac/cloud_folders.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

struct CloudHome {
  test::TempFolder folder{"qv-cloud"};
  test::ScopedEnv home_env{"HOME", folder.path().string()};
  fs::path home = folder.path();
  fs::path storage = home / "Library" / "CloudStorage";

  void make(const fs::path& relative) { fs::create_directories(home / relative); }
};

struct Listed {
  std::string provider, name, path;
  bool running;
  bool operator==(const Listed&) const = default;
};

std::vector<Listed> listed(const std::vector<CloudFolder>& folders) {
  std::vector<Listed> result;
  for (const CloudFolder& f : folders) result.push_back({f.provider, f.name, f.path, f.running});
  return result;
}

TEST(CloudFolders, FindsEachAppsFolderInItsOrderWithWhetherItRuns) {
  CloudHome h;
  h.make("Library/Mobile Documents/com~apple~CloudDocs");
  for (const char* entry : {"OneDrive-Personal", "OneDrive-Contoso", "OneDrive", "GoogleDrive-someone",
                            "GoogleDrive-b@example.com/My Drive", "Dropbox", "BoxSync", "pCloud Drive", "Unknown"}) {
    h.make(fs::path("Library/CloudStorage") / entry);
  }
  test::write_test_file(h.storage / "Box-notes.txt", "a file counts too");
  fs::create_directory_symlink(h.storage / "Dropbox", h.home / "Dropbox");
  h.make("Google Drive");

  const std::vector<std::string> processes = {"command", "launchd", "bird", "dropbox"};
  const fs::path s = h.storage;
  const std::vector<Listed> expected = {
      {"icloud", "iCloud Drive", (h.home / "Library/Mobile Documents/com~apple~CloudDocs").string(), true},
      {"box", "Box", (s / "Box-notes.txt").string(), true},
      {"box", "Box", (s / "BoxSync").string(), true},
      {"dropbox", "Dropbox", (s / "Dropbox").string(), true},
      {"gdrive", "Google Drive", (s / "GoogleDrive-b@example.com/My Drive").string(), false},
      {"gdrive", "Google Drive", (s / "GoogleDrive-someone").string(), false},
      {"onedrive", "OneDrive - Contoso", (s / "OneDrive-Contoso").string(), false},
      {"onedrive", "OneDrive", (s / "OneDrive-Personal").string(), false},
      {"pcloud", "pCloud", (s / "pCloud Drive").string(), false},
      {"dropbox", "Dropbox", (h.home / "Dropbox").string(), true},
      {"gdrive", "Google Drive", (h.home / "Google Drive").string(), false},
  };
  auto folders = find_cloud_folders(processes);
  EXPECT_EQ(listed(folders), expected);
  EXPECT_EQ(folders.at(0).app, "iCloud");
  EXPECT_EQ(folders.at(6).app, "OneDrive");
  EXPECT_GT(folders.at(0).free, 0u);
}

TEST(CloudFolders, NothingInstalledGivesAnEmptyList) {
  CloudHome h;
  h.make("Library");
  EXPECT_EQ(cloud_folders_json(find_cloud_folders({"bird", "dropbox"})), ojson::array());
}

TEST(CloudFolders, AddsAPathOnlyOnceAndOnlyWhenItExists) {
  CloudHome h;
  h.make("Dropbox");
  std::vector<CloudCandidate> list;
  add_cloud_folder(list, "dropbox", "Dropbox", h.home / "Dropbox", "Dropbox", false);
  add_cloud_folder(list, "box", "Box", h.home / "." / "Dropbox", "Box", false);
  add_cloud_folder(list, "box", "Box", h.home / "Dropbox", "Box", false);
  add_cloud_folder(list, "box", "Box", h.home / "Box", "Box", false);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].provider, "dropbox");
  EXPECT_EQ(list[1].path, h.home / "." / "Dropbox");
}

TEST(CloudFolders, JsonKeysInTheirOrder) {
  CloudFolder folder{"onedrive", "OneDrive - Contoso", "OneDrive", "/Users/anna/Library/CloudStorage/OneDrive-Contoso",
                     true, 123};
  EXPECT_EQ(cloud_folder_json(folder).dump(),
            R"({"provider":"onedrive","name":"OneDrive - Contoso","app":"OneDrive",)"
            R"("path":"/Users/anna/Library/CloudStorage/OneDrive-Contoso","running":true,"free":123})");
}

TEST(RunningProcesses, ReadsTheProcessListAsLowerCaseNames) {
  test::FakeSystemRoot system;
  // The exit status is not looked at.
  system.add_program("/bin/ps", "COMM\n  launchd\nbird \n\xff" "Dropbox\r\nGoogle Drive\n", 1);
  EXPECT_EQ(running_processes(),
            (std::vector<std::string>{"comm", "launchd", "bird", "\xef\xbf\xbd" "dropbox", "google drive"}));
  EXPECT_EQ(system.calls("/bin/ps").at(0).args, (std::vector<std::string>{"-axco", "comm"}));

  system.remove_program("/bin/ps");
  EXPECT_TRUE(running_processes().empty());
}

}  // namespace
}  // namespace qv
