#pragma once
// A program's folder for install tests: the real program (a copy without its debugging
// information, which it never reads) with a helper and resources beside it, an update of all
// three in a folder of its own, and a folder elsewhere that nothing may touch.
//
//   qv::test::ProgramFolderWorld world;
//   qv::test::InstallRun install(world.program(), world.update());
//   EXPECT_EQ(world.names(), world.every_name("new"));
//   EXPECT_EQ(world.outside(), outside_before);
#include <filesystem>
#include <map>
#include <string>

#include "fakes/common/temp_folder.h"

namespace qv::test {

// Everything below a folder, hidden entries included, but `left_out` (a path below it) and what
// is in it: each path with its kind, mode and bytes. Links are never followed.
std::map<std::string, std::string> everything_below(const std::filesystem::path& folder,
                                                    const std::filesystem::path& left_out = {});

class ProgramFolderWorld {
 public:
  ProgramFolderWorld();

  const std::filesystem::path& root() const { return root_.path(); }
  std::filesystem::path folder() const { return root_ / "Quorvale Backup"; }
  std::filesystem::path program() const { return folder() / "quorvale-backup"; }
  std::filesystem::path update() const { return root_ / "update"; }
  std::filesystem::path elsewhere() const { return root_ / "elsewhere"; }
  std::filesystem::path pauses() const { return root_ / "pauses"; }
  // The environment for the program started from folder(): the build's helper, so the helper's
  // stand-in here is never run.
  std::map<std::string, std::string> env() const;

  // (Again, as on a drive mounted over folder().) The program, helper and resources before the update.
  void lay_out_old_program() const;

  // Each of the three names: "old", "new", "missing" or "other"; and each other entry of the
  // folder (a staging folder left) by its name, as "left".
  std::map<std::string, std::string> names() const;
  static std::map<std::string, std::string> every_name(const std::string& state);
  // Everything outside the program's folder (the pauses folder left out too).
  std::map<std::string, std::string> outside() const;

 private:
  TempFolder root_;
  std::string old_program_, new_program_;
};

}  // namespace qv::test
