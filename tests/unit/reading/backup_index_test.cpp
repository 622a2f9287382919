#include "engine/index/backup_index.h"

#include <algorithm>
#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "app/flags.h"
#include "app/history.h"
#include "commands/destination_commands.h"
#include "engine/find/file_finder.h"
#include "fakes/common/eventually.h"
#include "fakes/common/temp_folder.h"
#include "fakes/engine/temp_tree.h"
#include "fakes/reading/backup_fixture.h"
#include "fakes/reading/rebuild_after_changes.h"

namespace qv {
namespace {

using test::BackupFixture;

const IndexEntry* entry_of(const BackupIndex& index, std::string_view rel) {
  const auto found = std::find_if(index.entries.begin(), index.entries.end(),
                                  [&](const IndexEntry& entry) { return index.rel(entry) == rel; });
  return found == index.entries.end() ? nullptr : &*found;
}

TEST(BackupIndex, ListsCurrentAndOlderCopiesNewestFirst) {
  BackupFixture fixture;
  const IndexHandle index = build_backup_index(fixture.backup(), {});

  const IndexEntry* report = entry_of(*index, "Documents/report.pdf");
  ASSERT_NE(report, nullptr);
  EXPECT_TRUE(report->in_latest);
  const std::vector<FileVersion> versions = index->versions(*report);
  ASSERT_EQ(versions.size(), 3u);
  EXPECT_EQ(versions[0].when, 0);
  EXPECT_EQ(versions[0].path, (fixture.backup() / "Documents/report.pdf").string());
  EXPECT_GT(versions[1].when, versions[2].when);
  EXPECT_EQ(versions[2].path,
            (fixture.backup() / "Older copies/2025-12-01 09.00 AM/Documents/report.pdf").string());
  EXPECT_EQ(versions[0].size, std::string("report, current").size());
  EXPECT_EQ(index->key(*report).substr(index->name_at(*report)), "report.pdf");

  const IndexEntry* gone = entry_of(*index, "Documents/gone.txt");
  ASSERT_NE(gone, nullptr);
  EXPECT_FALSE(gone->in_latest);
  EXPECT_EQ(index->versions(*gone).size(), 1u);

  // A folder named like the sets is indexed when it is deeper in the tree.
  EXPECT_NE(entry_of(*index, "Documents/Older copies/kept.txt"), nullptr);
  // Temporary copies are never indexed; the same suffix in capitals is a real file.
  EXPECT_EQ(entry_of(*index, "Documents/report.pdf.quorvale-copy"), nullptr);
  EXPECT_NE(entry_of(*index, "Documents/NOTES.QUORVALE-COPY"), nullptr);
  // Nor is the backup folder's mark.
  EXPECT_EQ(entry_of(*index, ".quorvale-backup-folder"), nullptr);
  // Entries of "Older copies" that are not sets are not indexed at all, and neither is the top folder itself.
  EXPECT_EQ(entry_of(*index, "Documents/ignored.txt"), nullptr);
  EXPECT_EQ(entry_of(*index, "old stuff/Documents/ignored.txt"), nullptr);
  EXPECT_EQ(entry_of(*index, "Older copies/2025-12-01 09.00 AM/Documents/report.pdf"), nullptr);
  // A link is indexed as a file of its own, never followed.
  EXPECT_NE(entry_of(*index, "Sort/outside-link"), nullptr);
  EXPECT_EQ(entry_of(*index, "Sort/outside-link/Desktop"), nullptr);
}

TEST(BackupIndex, PathsDifferingOnlyInCaseShareOneEntry) {
  BackupFixture fixture;
  test::write_file(fixture.backup() / "Older copies/2025-12-03 08.30 PM/DOCUMENTS/Report.PDF", "other case");
  const IndexHandle index = build_backup_index(fixture.backup(), {});
  const auto count = std::count_if(index->entries.begin(), index->entries.end(),
                                   [&](const IndexEntry& entry) { return index->key(entry) == "documents/report.pdf"; });
  EXPECT_EQ(count, 1);
  EXPECT_EQ(index->versions(*entry_of(*index, "Documents/report.pdf")).size(), 4u);
}

TEST(BackupIndex, CacheIsReusedUntilForgottenOrAnotherFolder) {
  BackupFixture fixture;
  int builds = 0;
  const auto sources = [&] {
    ++builds;
    return std::vector<BackupSource>{};
  };
  const IndexHandle first = index_of_folder(fixture.backup(), sources);
  EXPECT_EQ(index_of_folder(fixture.backup() / "", sources), first);  // the same folder, written otherwise
  EXPECT_EQ(builds, 1);

  append_history(qv::Run{});  // a recorded run drops the index, even within the hour
  const IndexHandle second = index_of_folder(fixture.backup(), sources);
  EXPECT_NE(second, first);
  EXPECT_EQ(builds, 2);
  // A search that still holds the dropped index goes on using it.
  EXPECT_FALSE(first->entries.empty());

  // Under an hour old it is reused; at 3600 s it is built again.
  EXPECT_EQ(index_of_folder(fixture.backup(), sources, second->built + std::chrono::seconds(3599)), second);
  EXPECT_EQ(builds, 2);
  const IndexHandle third = index_of_folder(fixture.backup(), sources, second->built + std::chrono::seconds(3600));
  EXPECT_NE(third, second);
  EXPECT_EQ(builds, 3);

  index_of_folder(fixture.drive(), sources);
  EXPECT_EQ(builds, 4);
}

TEST(BackupIndex, TwoLookupsBuildOnce) {
  BackupFixture fixture;
  std::atomic<int> builds = 0;
  const auto sources = [&] {
    ++builds;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return std::vector<BackupSource>{};
  };
  IndexHandle first, second;
  std::thread other([&] { second = index_of_folder(fixture.backup(), sources); });
  first = index_of_folder(fixture.backup(), sources);
  other.join();
  EXPECT_EQ(builds, 1);
  EXPECT_EQ(first, second);
  EXPECT_EQ(cached_backup_index(), first);
}

TEST(BackupIndex, ForgettingDoesNotWaitForABuildAndLaterLookupsBuildAgain) {
  BackupFixture fixture;
  int builds = 0;
  const auto sources = [&] {
    if (++builds == 1) forget_backup_index();  // takes only the cache lock, so it returns while the build holds its lock
    return std::vector<BackupSource>{};
  };
  const IndexHandle first = index_of_folder(fixture.backup(), sources);
  EXPECT_EQ(cached_backup_index(), first);  // the build stored its index after the forget
  // The backup may have changed after that build began.
  const IndexHandle second = index_of_folder(fixture.backup(), sources);
  EXPECT_NE(second, first);
  EXPECT_EQ(builds, 2);
  EXPECT_EQ(index_of_folder(fixture.backup(), sources), second);
}

TEST(BackupIndex, AFailedBuildLeavesTheNextLookupToBuild) {
  BackupFixture fixture;
  int builds = 0;
  const auto sources = [&] {
    if (++builds == 1) throw std::runtime_error("settings unreadable");
    return std::vector<BackupSource>{};
  };
  EXPECT_THROW(index_of_folder(fixture.backup(), sources), std::runtime_error);
  EXPECT_EQ(cached_backup_index(), nullptr);
  EXPECT_NE(index_of_folder(fixture.backup(), sources), nullptr);
  EXPECT_EQ(builds, 2);
}

TEST(BackupIndex, BuiltInTheBackgroundSoTheFirstSearchFindsItReady) {
  BackupFixture fixture;
  fixture.use_destination();
  forget_backup_index();
  prepare_backup_index_in_background();
  IndexHandle prepared;
  for (auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
       !prepared && std::chrono::steady_clock::now() < until;
       std::this_thread::sleep_for(std::chrono::milliseconds(5)))
    prepared = cached_backup_index();
  ASSERT_NE(prepared, nullptr);
  EXPECT_EQ(prepared->root, fixture.backup());
  const auto outcome = backup_index();
  ASSERT_TRUE(std::holds_alternative<IndexHandle>(outcome));
  EXPECT_EQ(std::get<IndexHandle>(outcome), prepared);
}

TEST(BackupIndex, CommandGateSaysWhyTheBackupCannotBeRead) {
  BackupFixture fixture;
  fixture.forget_destination();
  auto outcome = backup_index();
  ASSERT_TRUE(std::holds_alternative<std::string>(outcome));
  EXPECT_EQ(std::get<std::string>(outcome), "Pick where the backup is kept first.");

  fixture.use_destination();
  std::filesystem::rename(fixture.backup(), fixture.drive() / "Moved");
  outcome = backup_index();
  ASSERT_TRUE(std::holds_alternative<std::string>(outcome));
  EXPECT_EQ(std::get<std::string>(outcome),
            "There is no backup in " + fixture.backup_text() + " yet. Click Back up now to make the first one.");

  std::filesystem::rename(fixture.drive(), fixture.root() / "unplugged");
  outcome = backup_index();
  ASSERT_TRUE(std::holds_alternative<std::string>(outcome));
  EXPECT_EQ(std::get<std::string>(outcome), "Test Drive is not plugged in.");
}

// A change of the backup while a search builds the index: the search finishes with what it walked,
// the index is built again in the background without a search asking, and the next search takes
// that one, walking nothing.
TEST(BackupIndex, BuiltAgainInTheBackgroundAfterAChangeDuringABuild) {
  struct Case {
    const char* change;
    std::filesystem::path (*folder)(const BackupFixture&);  // the backup folder after the change
    const char* found;                                       // the one file "letter" finds there
  };
  const Case cases[] = {
      {"a run recorded", [](const BackupFixture& f) { return f.backup(); }, "Documents/letter.txt"},
      {"another backup folder", [](const BackupFixture& f) { return f.drive() / "Other"; }, "Letters/letter.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    BackupFixture fixture;
    test::RebuildAfterChanges rebuild;
    const std::filesystem::path folder = c.folder(fixture);
    std::filesystem::create_directories(fixture.drive() / "Other/Older copies/2026-01-01 01.00 AM");  // a backup

    std::promise<void> building, release;
    std::shared_future<void> released = release.get_future().share();
    IndexHandle walked_before;
    std::thread search([&] {
      walked_before = index_of_folder(fixture.backup(), [&] {
        building.set_value();
        released.wait();
        return std::vector<BackupSource>{};
      });
    });
    building.get_future().wait();
    test::write_file(folder / c.found, "dear");
    if (folder == fixture.backup()) {
      append_history(qv::Run{});
    } else {
      const ActionReply reply = set_destination(fixture.drive().string(), "removable", "Test Drive", "Other");
      EXPECT_TRUE(reply.ok) << reply.message;
    }
    release.set_value();
    search.join();
    EXPECT_EQ(walked_before->root, fixture.backup());

    IndexHandle ready;
    ASSERT_TRUE(test::eventually([&] {
      ready = cached_backup_index();
      return ready && ready != walked_before;
    }));
    EXPECT_EQ(ready->root, folder);
    EXPECT_NE(entry_of(*ready, c.found), nullptr);
    const auto searched = backup_index();
    ASSERT_TRUE(std::holds_alternative<IndexHandle>(searched));
    EXPECT_EQ(std::get<IndexHandle>(searched), ready);
    const auto answer = find_files("letter");
    ASSERT_TRUE(std::holds_alternative<nlohmann::ordered_json>(answer));
    const auto& found = std::get<nlohmann::ordered_json>(answer);
    EXPECT_EQ(found["total"], 1);
    EXPECT_EQ(found["files"][0]["path"], c.found);
  }
}

// The top levels are listed on the calling thread and the rest is shared among threads once the
// tree is deep enough (five levels) or a level holds enough folders (70); the index must list the
// files as one thread walking depth first meets them.
TEST(BackupIndex, TreesSplitAmongThreadsAreIndexedAsOneThreadWalksThem) {
  const std::vector<int> shapes[] = {{3, 3, 3, 3, 3}, {2, 35, 1, 1, 1}};
  for (const std::vector<int>& shape : shapes) {
    test::TempFolder tree("qv-split-tree");
    for (const std::string& folder : test::tree_folders(shape))
      for (const char* name : {"a.txt", "photo.jpg"}) {
        const std::string rel = folder.empty() ? name : folder + "/" + name;
        test::write_file(tree / rel, rel);  // sizes differ from file to file
      }
    const IndexHandle index = build_backup_index(tree.path(), {});

    const std::vector<std::string> expected = test::files_in_walk_order(tree.path());
    ASSERT_EQ(index->entries.size(), expected.size());
    size_t at = 0;
    for (const IndexEntry& entry : index->entries) {
      const std::string& rel = expected[at++];
      ASSERT_EQ(index->rel(entry), rel);
      const std::vector<FileVersion> versions = index->versions(entry);
      ASSERT_EQ(versions.size(), 1u) << rel;
      EXPECT_EQ(versions[0].path, (tree / rel).string());
      EXPECT_EQ(versions[0].size, rel.size());
    }
  }
}

}  // namespace
}  // namespace qv
