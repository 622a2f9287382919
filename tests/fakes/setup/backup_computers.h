#pragma once
// Computers that share drives, for end-to-end tests of whose a backup folder is: each has a name of
// its own (as the fake scutil answers it), a user, a home folder, the program's records and
// documents, and runs the real program on a volumes folder that the test hands to all of them.
//
//   qv::test::Computer mine("Test Mac"), theirs("Ann's Mac", "ann");
//   qv::test::Program program(mine, mine.volumes());
//   auto reply = program.pick(place, "Family Backup");       // set_destination's answer
//   auto job = program.back_up();                             // the job's end: {error, result, ...}
//   auto before = qv::test::entries_in(place);                // every entry, byte for byte
#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fakes/page/page_world.h"
#include "fakes/shell/app_under_test.h"

namespace qv::test {

class Computer {
 public:
  // With no user given, the user this test runs as.
  explicit Computer(const std::string& name, const std::string& user = "");
  std::filesystem::path home() const { return world_.data_dir().parent_path() / "home"; }
  std::filesystem::path documents() const { return world_.documents(); }
  // A first setup with no place picked yet; what the program kept of backup folders is gone.
  void forget_records() const;
  void write_settings(const nlohmann::ordered_json& changes) const { world_.write_settings(changes); }
  std::map<std::string, std::string> env(const std::filesystem::path& volumes) const;
  // Where drives are mounted on this computer; another computer may be handed the same folder.
  std::filesystem::path volumes() const { return world_.drive().parent_path(); }

 private:
  PageWorld world_;
  std::string user_;
};

// The real program running as one computer.
class Program {
 public:
  Program(const Computer& computer, const std::filesystem::path& volumes,
          const std::map<std::string, std::string>& more_env = {});

  // set_destination's answer for a drive labelled "Backup Drive".
  nlohmann::ordered_json pick(const std::filesystem::path& root, const std::string& folder);
  nlohmann::ordered_json rename(const std::string& name);
  // Starts a backup, or a phone's copy, and gives the job's end: {error, result, ...}.
  nlohmann::ordered_json back_up();
  nlohmann::ordered_json back_up_phone(const std::string& key);
  // Waits until the phone is listed as ready to copy.
  void wait_for_phone(const std::string& key);
  AppUnderTest& app() { return app_; }

 private:
  nlohmann::ordered_json job_end(const std::string& start);
  AppUnderTest app_;
};

// Every entry under the folder, links not followed, with its kind and, for a file, its bytes (a
// digest of them past 64 KiB).
std::map<std::string, std::string> entries_in(const std::filesystem::path& folder);

std::string error_of(const nlohmann::ordered_json& job);
::testing::AssertionResult finished(const nlohmann::ordered_json& job);

}  // namespace qv::test
