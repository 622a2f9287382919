#pragma once
// Backups run through the page, each checked for what it left: every current copy holds its
// source's bytes (sha256), and "Older copies" still holds everything it held before.
//
//   qv::test::CheckedBackups backups(page, world, stick.backup());
//   const auto run = backups.run();   // the run's history record
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "fakes/page/page_driver.h"
#include "fakes/page/page_world.h"

namespace qv::test {

// The newest run of the history.
nlohmann::ordered_json last_run(const PageWorld& world);
// The files a run copied, new and changed.
int64_t copied(const nlohmann::ordered_json& run);

class CheckedBackups {
 public:
  CheckedBackups(PageDriver& page, const PageWorld& world, std::filesystem::path backup);

  // Each source folder with its folder's name in the backup.
  nlohmann::ordered_json run(const std::vector<std::pair<std::filesystem::path, std::string>>& sources);
  // Backs up the world's Documents.
  nlohmann::ordered_json run();
  // A backup of Documents that copies exactly `files` changed files and no new one.
  void run_changing(int64_t files);
  void run_copying_nothing() { run_changing(0); }
  // The change is backed up once, and not again.
  void run_changing_then_nothing(int64_t files) {
    run_changing(files);
    run_copying_nothing();
  }
  size_t older_count() const { return older_.size(); }

 private:
  PageDriver& page_;
  const PageWorld& world_;
  std::filesystem::path backup_;
  std::set<std::string> older_;
};

}  // namespace qv::test
