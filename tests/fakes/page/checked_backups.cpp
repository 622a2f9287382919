/*
 * Runs a backup through the page, then judges it from the disk: the newest history record, the
 * copies beside their sources, and the older copies. The set of older copies is carried from one
 * run to the next, so a single CheckedBackups has to stay alive across the backups a test
 * compares.
 */
#include "fakes/page/checked_backups.h"

#include <gtest/gtest.h>

#include "fakes/common/temp_folder.h"
#include "fakes/engine/copies_match.h"
#include "fakes/setup/setup_page.h"

namespace qv::test {
namespace fs = std::filesystem;
using nlohmann::ordered_json;

ordered_json last_run(const PageWorld& world) {
  return ordered_json::parse(read_test_file(world.data_dir() / "history.json")).at(0);
}

int64_t copied(const ordered_json& run) {
  return run.at("files_new").get<int64_t>() + run.at("files_changed").get<int64_t>();
}

CheckedBackups::CheckedBackups(PageDriver& page, const PageWorld& world, fs::path backup)
    : page_(page), world_(world), backup_(std::move(backup)) {}

ordered_json CheckedBackups::run(const std::vector<std::pair<fs::path, std::string>>& sources) {
  run_backup_from_home(page_);
  const ordered_json run = last_run(world_);
  for (const auto& [source, name] : sources)
    EXPECT_EQ(copies_not_matching(source, backup_ / name), std::vector<std::string>{}) << run.dump();
  const std::set<std::string> older = older_copies_in(backup_);
  // The first run has nothing to compare with. From then on a path may be added to the older
  // copies, but none may vanish.
  for (const std::string& rel : older_) EXPECT_TRUE(older.count(rel)) << rel << " left Older copies";
  older_ = older;
  return run;
}

ordered_json CheckedBackups::run() { return run({{world_.documents(), "Documents"}}); }

void CheckedBackups::run_changing(int64_t files) {
  const nlohmann::ordered_json done = run();
  EXPECT_EQ(done.at("files_changed"), files) << done.dump();
  EXPECT_EQ(done.at("files_new"), 0) << done.dump();
}

}  // namespace qv::test
