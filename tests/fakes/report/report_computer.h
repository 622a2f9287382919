#pragma once
// A computer for report tests: a home folder of the test's own (local time in UTC), a volumes
// folder with drives described to the drive list, fake "/bin/ps" and "/usr/sbin/diskutil", and
// files marked as kept only online. Everything goes back when the object dies.
//
//   qv::test::ReportComputer pc;
//   pc.file("Documents/letter.docx", 500);               // a file under home, with a size
//   pc.file("Downloads/online-big.zip", 2'000'000);      // names starting "online-" are online only
//   pc.set_processes({"Dropbox", "OUTLOOK.EXE"});        // what "/bin/ps" lists
//   pc.add_drive("Passport");                            // a removable drive under the volumes folder
//   pc.settings([](qv::Settings& s) { s.mode = "pick"; });
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/settings.h"
#include "fakes/engine/plain_folder_drives.h"
#include "fakes/app/test_home.h"
#include "fakes/common/fake_system_root.h"
#include "fakes/common/scoped_env.h"
#include "fakes/common/temp_folder.h"

namespace qv::test {

class ReportComputer {
 public:
  ReportComputer();
  ~ReportComputer();
  ReportComputer(const ReportComputer&) = delete;
  ReportComputer& operator=(const ReportComputer&) = delete;

  const std::filesystem::path& home() const { return home_.home(); }
  std::filesystem::path volumes() const { return volumes_.path(); }
  FakeSystemRoot& system() { return system_; }

  // A file of `size` bytes (sparse) at home/rel, its folders made first; `mtime` in Unix seconds
  // when given. Gives its path.
  std::filesystem::path file(const std::filesystem::path& rel, uint64_t size = 1, std::optional<int64_t> mtime = {});
  // The same at an absolute path.
  static void make_file(const std::filesystem::path& path, uint64_t size = 1, std::optional<int64_t> mtime = {});
  std::filesystem::path folder(const std::filesystem::path& rel);

  // What "/bin/ps -axco comm" prints: the heading, then these names.
  void set_processes(const std::vector<std::string>& names);
  // A writable volume under the volumes folder: "removable" when local, else a network share.
  std::filesystem::path add_drive(const std::string& name, bool local = true);

  // Writes the settings: the defaults changed by `change`.
  void settings(const std::function<void(Settings&)>& change);

 private:
  TestHome home_;
  ScopedEnv tz_;
  TempFolder volumes_;
  ScopedEnv volumes_env_;
  PlainFolderDrives plain_folder_drives_;
  FakeSystemRoot system_;
  std::set<std::string> network_drives_;
  std::set<std::string> drives_;
};

}  // namespace qv::test
