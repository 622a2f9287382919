#pragma once
// A small backup on a pretend drive in a temporary folder, with HOME and the application data
// folder moved there: current copies, dated sets, a set name that does not parse, a leftover
// temporary copy, a phone folder and a link that leads out of the backup.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "fakes/common/scoped_env.h"
#include "fakes/common/temp_folder.h"
#include "fakes/engine/plain_folder_drives.h"

namespace qv::test {

// Writes a file with the given bytes and modification time (Unix seconds; 0 leaves it now).
void write_file(const std::filesystem::path& path, std::string_view bytes, int64_t modified = 0);

class BackupFixture {
 public:
  BackupFixture();
  ~BackupFixture();

  const std::filesystem::path& root() const { return temp_.path(); }
  std::filesystem::path home() const { return root() / "home"; }
  std::filesystem::path drive() const { return root() / "drive"; }
  std::filesystem::path backup() const { return drive() / "Backup"; }
  std::filesystem::path projects() const { return root() / "elsewhere" / "Projects"; }
  std::string backup_text() const { return backup().string(); }

  // The settings name this fixture's drive and folder (as the user would have picked them).
  void use_destination() const;
  void forget_destination() const;

 private:
  TempFolder temp_{"qv-reading"};
  ScopedEnv home_env_{"HOME", (temp_.path() / "home").string()};
  ScopedEnv data_env_{"QV_APP_DATA_DIR", (temp_.path() / "appdata").string()};
  PlainFolderDrives drives_;
};

}  // namespace qv::test
