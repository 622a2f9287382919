/*
 * Checks the file search over an index built from the fixture's backup, and the JSON record made
 * for a found file. Fixed cases pin down the ranks, 0 being the best, and the order within a rank.
 * A larger generated backup then compares find_best and rank_files with a plain loop over the
 * index entries. The last test looks at which folder on the computer a record names and at the
 * order of its keys.
 */
#include "engine/find/file_finder.h"

#include <gtest/gtest.h>

#include "fakes/reading/backup_fixture.h"

namespace qv {
namespace {

using test::BackupFixture;

// The home folder has an empty label, so its files sit directly under the backup folder, while
// those of the projects folder sit under "Projects".
std::vector<BackupSource> fixture_sources(const BackupFixture& fixture) {
  return {{fixture.home(), "", std::nullopt}, {fixture.projects(), "Projects", std::nullopt}};
}

TEST(FindFiles, RanksAndCapsTheHits) {
  BackupFixture fixture;
  const IndexHandle index = build_backup_index(fixture.backup(), fixture_sources(fixture));
  struct Case {
    const char* query;
    size_t total;
    std::vector<std::pair<std::string, int>> first;  // rel and rank of the first hits, in order
  };
  // Traced for "  REPORT.pdf ": outer spaces and letter case are dropped, two files have exactly
  // that name (rank 0), and old-report.pdf contains it further on (rank 2). report-final.pdf lacks
  // "report.pdf" as one piece, so the total is 3 and not 4.
  const Case cases[] = {
      // The name itself first (newest first among equals), then names starting with the word, then the rest.
      {"report",
       4,
       {{"Documents/report.pdf", 0},
        {"Taxes/2023/report.pdf", 0},
        {"Documents/Reports/report-final.pdf", 1},
        {"Documents/old-report.pdf", 2}}},
      {"  REPORT.pdf ", 3, {{"Documents/report.pdf", 0}, {"Taxes/2023/report.pdf", 0}, {"Documents/old-report.pdf", 2}}},
      // A word found only in the folders ranks last.
      {"report 2023", 1, {{"Taxes/2023/report.pdf", 3}}},
      // Every word must be in the path and one of them in the name.
      {"taxes", 0, {}},
      {"gone", 1, {{"Documents/gone.txt", 0}}},
      {"quorvale-copy", 1, {{"Documents/NOTES.QUORVALE-COPY", 2}}},
      {"quorvale-backup", 0, {}},
      {" \t ", 0, {}},
      {"item", 45, {{"Many/item-144.txt", 1}, {"Many/item-143.txt", 1}}},
  };
  for (const Case& c : cases) {
    const std::vector<FileHit> hits = rank_files(*index, c.query);
    EXPECT_EQ(hits.size(), c.total) << c.query;
    // Bounded by both sizes, so a result that is too short fails on the count above and does not
    // read past the end.
    for (size_t i = 0; i < c.first.size() && i < hits.size(); ++i) {
      EXPECT_EQ(index->rel(*hits[i].entry), c.first[i].first) << c.query << " #" << i;
      EXPECT_EQ(hits[i].rank, c.first[i].second) << c.query << " #" << i;
    }
  }
  // The list is cut at kMaxFoundFiles, but the total still counts all 45 matches.
  const auto answer = find_in_index(*index, "item");
  EXPECT_EQ(answer["files"].size(), kMaxFoundFiles);
  EXPECT_EQ(answer["total"], 45);
}

TEST(FindFiles, FilesNoLongerOnTheComputerComeAfterCurrentOnes) {
  BackupFixture fixture;
  // This copy exists only under "Older copies" and is newer than the current report.pdf. Its exact
  // name gives it rank 0, so it must come after the two current files of that rank despite its
  // time, yet before old-report.pdf, whose rank is 2. Rank is compared first, then being current,
  // then time.
  test::write_file(fixture.backup() / "Older copies/2025-12-03 08.30 PM/Later/report.pdf", "gone", 1'900'000'000);
  const IndexHandle index = build_backup_index(fixture.backup(), fixture_sources(fixture));
  const std::vector<FileHit> hits = rank_files(*index, "report.pdf");
  ASSERT_EQ(hits.size(), 4u);
  EXPECT_EQ(index->rel(*hits[2].entry), "Later/report.pdf");
  EXPECT_EQ(index->rel(*hits[3].entry), "Documents/old-report.pdf");
}

// The finder takes short cuts (names and folders tested once, the newest matches met first);
// its answers must equal those of testing every path in turn.
TEST(FindFiles, AnswersEqualThoseOfTestingEveryPath) {
  BackupFixture fixture;
  const char* folders[] = {"Taxes/2023", "Taxes/Reports", "Photos/Rome", "Photos/Rome 2023", "Work/Plan", "Big"};
  const char* names[] = {"report.pdf", "Report 2023.pdf", "plan.txt", "rome.jpg", "IMG_0001.JPG", "taxes-plan.doc",
                         "a", "item-7.txt", "Notes about Rome.txt"};
  int64_t modified = 1'700'000'000;
  // Makes 12 * 6 * 9 = 648 files. The copy number at the start of the name keeps the paths
  // distinct and gives the queries numbers to match, such as "1" in both "1 report.pdf" and "11
  // report.pdf".
  for (int copy = 0; copy < 12; ++copy)
    for (const char* folder : folders)
      for (const char* name : names) {
        const std::string rel = std::string(folder) + "/" + std::to_string(copy) + " " + name;
        const bool gone = (modified / 7) % 5 == 0;
        modified += 977 * ((modified / 13) % 3);  // some equal times, so the index order breaks ties
        test::write_file((gone ? fixture.backup() / "Older copies/2025-12-03 08.30 PM" : fixture.backup()) / rel,
                         "x", modified);
      }
  const IndexHandle index = build_backup_index(fixture.backup(), {});

  struct Expected {
    const IndexEntry* entry;
    int rank;
  };
  // The slow reference answer. Each entry is tested on its own, with no short cut, and the words
  // and the whole query must be passed in lower case, since nothing here folds them.
  const auto every_path = [&](const std::vector<std::string>& words, const std::string& whole) {
    std::vector<Expected> hits;
    for (const IndexEntry& entry : index->entries) {
      const std::string key = index->key(entry);
      const std::string name = key.substr(index->name_at(entry));
      // The first flag asks for the words anywhere in the path, the other two only in the name. An
      // entry counts when the whole path has every word and the name has at least one.
      bool all_in_key = true, one_in_name = false, all_in_name = true;
      for (const std::string& word : words) {
        all_in_key = all_in_key && key.find(word) != std::string::npos;
        one_in_name = one_in_name || name.find(word) != std::string::npos;
        all_in_name = all_in_name && name.find(word) != std::string::npos;
      }
      if (!all_in_key || !one_in_name) continue;
      // Without a dot, rfind gives npos and the stem is the whole name.
      const std::string stem = name.substr(0, name.rfind('.'));
      // For "0 a", the file "0 a" equals the query and gets 0, "0 taxes-plan.doc" has both words
      // and starts with the first, so 1, and "10 a" has both but starts with "1", so 2. A name
      // that lacks one of the words gets 3.
      const int rank = whole == name || whole == stem ? 0 : !all_in_name ? 3 : name.starts_with(words[0]) ? 1 : 2;
      hits.push_back({&entry, rank});
    }
    // A stable sort leaves entries equal in rank, currency and time in index order. The comparison
    // below goes position by position, so the finder must break such ties the same way.
    std::stable_sort(hits.begin(), hits.end(), [&](const Expected& a, const Expected& b) {
      if (a.rank != b.rank) return a.rank < b.rank;
      if (a.entry->in_latest != b.entry->in_latest) return a.entry->in_latest;
      return index->newest_modified(*a.entry) > index->newest_modified(*b.entry);
    });
    return hits;
  };
  // The words are split by hand, so the reference does not depend on the finder's own splitting.
  // "taxes/2023" spans a slash and can match only in the path, which leaves "re" to be found in
  // the name and makes every hit rank 3.
  const std::vector<std::pair<std::string, std::vector<std::string>>> queries = {
      {"a", {"a"}},         {"re", {"re"}},           {"1 report.pdf", {"1", "report.pdf"}}, {"rome", {"rome"}},
      {"tax re", {"tax", "re"}}, {"2023 plan", {"2023", "plan"}}, {"photos rome jpg", {"photos", "rome", "jpg"}},
      {"big a", {"big", "a"}}, {"0 a", {"0", "a"}}, {"taxes/2023 re", {"taxes/2023", "re"}}, {"zzz", {"zzz"}},
  };
  for (const auto& [query, words] : queries) {
    const std::vector<Expected> expected = every_path(words, query);
    const FoundFiles found = find_best(*index, query, kMaxFoundFiles);
    EXPECT_EQ(found.total, expected.size()) << query;
    // Must stop the test on a mismatch: the loop below indexes `expected` by the length of
    // `found.best`.
    ASSERT_EQ(found.best.size(), std::min(expected.size(), kMaxFoundFiles)) << query;
    for (size_t i = 0; i < found.best.size(); ++i) {
      EXPECT_EQ(index->rel(*found.best[i].entry), index->rel(*expected[i].entry)) << query << " #" << i;
      EXPECT_EQ(found.best[i].rank, expected[i].rank) << query << " #" << i;
    }
    // rank_files does not cut its list, so its size is compared with the full count.
    EXPECT_EQ(rank_files(*index, query).size(), expected.size()) << query;
  }
}

TEST(FileRecord, TellsWhereTheFileLivesOnTheComputer) {
  BackupFixture fixture;
  const IndexHandle index = build_backup_index(fixture.backup(), fixture_sources(fixture));
  // Scans for the exact path and answers null JSON when it is absent, so a wrong path in the cases
  // shows up as a wrong folder.
  const auto record_of = [&](std::string_view rel) {
    for (const IndexEntry& entry : index->entries) {
      if (index->rel(entry) == rel) return file_record(*index, entry);
    }
    return nlohmann::ordered_json();
  };
  struct Case {
    const char* rel;
    std::string folder;
  };
  // Files of a source point back to the original folder: the label "Projects" is replaced by the
  // projects folder, and the empty label by the home folder. The file under Phones belongs to no
  // folder on the computer and gets its place inside the backup.
  const Case cases[] = {
      {"Projects/plan.txt", fixture.projects().string()},
      {"Desktop/plan.txt", (fixture.home() / "Desktop").string()},
      {".DS_Store", fixture.home().string()},
      {"Phones/iPhone/DCIM/IMG_1.JPG", (fixture.backup() / "Phones/iPhone/DCIM").string()},
  };
  for (const Case& c : cases) EXPECT_EQ(record_of(c.rel)["folder"], c.folder) << c.rel;

  // A file under a source no longer in the settings gets its folder inside the backup.
  const IndexHandle without_home = build_backup_index(fixture.backup(), {{fixture.projects(), "Projects", {}}});
  for (const IndexEntry& entry : without_home->entries) {
    if (without_home->rel(entry) == "Desktop/plan.txt") {
      EXPECT_EQ(file_record(*without_home, entry)["folder"], (fixture.backup() / "Desktop").string());
    }
  }

  const auto report = record_of("Documents/report.pdf");
  // ordered_json keeps the order of insertion, so this checks the order of the keys as well as
  // their names.
  std::vector<std::string> record_keys;
  for (const auto& item : report.items()) record_keys.push_back(item.key());
  EXPECT_EQ(record_keys, (std::vector<std::string>{"name", "path", "folder", "in_latest", "versions"}));
  EXPECT_EQ(report["name"], "report.pdf");
  ASSERT_EQ(report["versions"].size(), 3u);
  EXPECT_EQ(report["versions"][0]["current"], true);
  EXPECT_EQ(report["versions"][1]["current"], false);
  const std::vector<std::string> keys = {"path", "when", "size", "modified", "current"};
  std::vector<std::string> written;
  for (const auto& item : report["versions"][0].items()) written.push_back(item.key());
  EXPECT_EQ(written, keys);
}

}  // namespace
}  // namespace qv
