/*
 * Checks three readers of ordinary folders: the list of the user's own folders, the size a backup
 * of a folder would have, and the search for folders by name. Each test builds its tree in a
 * temporary place. The search tests share the fixture class, which holds the tree and the places
 * to search; a test changes those places before it calls search_folders, and one passes its own
 * clock.
 */
#include <algorithm>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "engine/place/folder_measure.h"
#include "engine/find/folder_search.h"
#include "engine/place/user_folders.h"
#include "fakes/app/test_home.h"
#include "fakes/common/temp_folder.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> names_of(const std::vector<UserFolder>& folders) {
  std::vector<std::string> names;
  for (const UserFolder& folder : folders) names.push_back(folder.name);
  return names;
}

TEST(UserFolders, OffersTheHomeFoldersOwnFoldersAndTheDefaultOnes) {
  test::TestHome home;
  // "Library" and "Applications" are left out in exactly this spelling, while "library" and
  // "applications" are kept. The two spellings can be separate folders only on a file system that
  // tells letter case apart.
  for (const char* name : {"Library", "Applications", "appdata", ".Trash", "library", "applications", "Projects",
                           "documents", "Pictures", "Music"}) {
    fs::create_directories(home.home() / name);
  }
  // A Desktop inside the iCloud folder makes the home Desktop count as kept in iCloud Drive, while
  // the path offered stays the one in the home folder.
  fs::create_directories(home.home() / "Library/Mobile Documents/com~apple~CloudDocs/Desktop");
  fs::create_directories(home.home() / "Desktop");
  test::write_test_file(home.home() / "notes.txt", "a file");
  fs::create_directory_symlink(home.home() / "Projects", home.home() / "Linked");

  const std::vector<UserFolder> folders = user_folders();
  // "documents" in lower case is removed and no default takes its place; Pictures and Music are
  // listed once, as default folders.
  EXPECT_EQ(names_of(folders), (std::vector<std::string>{"applications", "Desktop", "library", "Music", "Pictures",
                                                         "Projects"}));
  const auto desktop = std::find_if(folders.begin(), folders.end(), [](const UserFolder& f) { return f.name == "Desktop"; });
  EXPECT_EQ(desktop->cloud, "iCloud Drive");
  EXPECT_EQ(desktop->path, (home.home() / "Desktop").string());
}

TEST(FolderSize, CountsWhatABackupWouldCopy) {
  test::TempFolder temp("qv-folder-size");
  // Only a.bin and sub/b.bin count: 1000 + 24 = 1024 bytes in 2 files. The junk files, the trash,
  // the link to a folder and the pipe add nothing.
  test::write_test_file(temp / "big/a.bin", std::string(1000, 'a'));
  test::write_test_file(temp / "big/sub/b.bin", std::string(24, 'b'));
  test::write_test_file(temp / "big/.DS_Store", "junk");
  test::write_test_file(temp / "big/.Trash/old.bin", std::string(500, 'x'));
  test::write_test_file(temp / "big/~$letter.docx", "junk");
  test::write_test_file(temp / "elsewhere/huge.bin", std::string(4000, 'h'));
  fs::create_directory_symlink(temp / "elsewhere", temp / "big/link");
  ASSERT_EQ(::mkfifo((temp / "big/pipe").c_str(), 0600), 0);  // only regular files are copied

  const FolderMeasure measure = folder_size(temp / "big");
  EXPECT_EQ(measure.bytes, 1024u);
  EXPECT_EQ(measure.files, 2u);
  // A folder that does not exist measures as zero and is not an error.
  EXPECT_EQ(folder_measure_json(folder_size(temp / "missing")).dump(), R"({"bytes":0,"files":0})");
}

// Builds matching folders both in places that are searched and in ones that are skipped. `places`
// holds paths below `temp`, which is declared first and so exists before them and is removed after
// them. users_folder names a folder apart from the one on the disk, so disk/Users is an ordinary
// folder until a test points users_folder at it.
class FolderSearchTest : public ::testing::Test {
 protected:
  FolderSearchTest() {
    places.home = temp / "home";
    places.users_folder = temp / "Users";
    places.roots = {places.home, temp / "disk"};
    places.dest_key = path_key(temp / "drive");
    for (const char* folder : {"home/Taxes 2023", "home/2023/Taxes", "home/Documents/Old Taxes 2023",
                               "home/Library/Taxes 2023", "home/.hidden/Taxes 2023", "home/node_modules/taxes 2023",
                               "disk/Users/Shared/Taxes 2023 shared", "disk/Users/ann/Taxes 2023 ann"}) {
      fs::create_directories(temp / folder);
    }
  }
  test::TempFolder temp{"qv-find-folders"};
  FolderSearchPlaces places;
};

TEST_F(FolderSearchTest, EveryWordMustBeInTheFoldersOwnName) {
  const FolderSearchResult result = search_folders("tax 2023", places);
  EXPECT_TRUE(result.finished);
  // "tax" matches inside "Taxes". home/2023/Taxes has the words in two different folders and does
  // not count, and Library, .hidden and node_modules are not entered. The expected order runs from
  // one level below a root to three.
  EXPECT_EQ(names_of(result.folders),
            (std::vector<std::string>{"Taxes 2023", "Old Taxes 2023", "Taxes 2023 ann", "Taxes 2023 shared"}));
}

TEST_F(FolderSearchTest, OnlySharedIsSearchedInTheUsersFolder) {
  places.roots = {temp / "disk"};
  places.users_folder = temp / "disk/Users";
  EXPECT_EQ(names_of(search_folders("2023", places).folders), std::vector<std::string>{"Taxes 2023 shared"});
}

TEST_F(FolderSearchTest, TooShortQueriesAnswerAtOnce) {
  // "é" is two bytes in UTF-8 but one character, so it is as short as "t" once the spaces are
  // gone.
  for (const char* query : {"t", "   ", "", " é "}) {
    const FolderSearchResult result = search_folders(query, places);
    EXPECT_TRUE(result.finished) << query;
    EXPECT_TRUE(result.folders.empty()) << query;
  }
}

TEST_F(FolderSearchTest, TheBackupFolderOnTheDestinationIsNotSearched) {
  fs::create_directories(temp / "drive/Quorvale Backup/Taxes 2023 copy");
  fs::create_directories(temp / "home/quorvale BACKUP/Taxes 2023 here");
  // The drive becomes a root itself, so only the rule for the destination's backup folder keeps
  // the copy out. A folder of the same name in the home folder is found and searched as usual.
  places.roots.push_back(temp / "drive");
  const auto names = names_of(search_folders("quorvale backup", places).folders);
  EXPECT_EQ(names, std::vector<std::string>{"quorvale BACKUP"});
  const auto taxes = names_of(search_folders("taxes 2023", places).folders);
  EXPECT_EQ(std::count(taxes.begin(), taxes.end(), "Taxes 2023 here"), 1);
  EXPECT_EQ(std::count(taxes.begin(), taxes.end(), "Taxes 2023 copy"), 0);
}

TEST_F(FolderSearchTest, StopsAtSixtyFoldersOrWhenTimeRunsOut) {
  for (int i = 0; i < 70; ++i) fs::create_directories(temp / "home/many" / ("match " + std::to_string(i)));
  const FolderSearchResult capped = search_folders("match", places);
  EXPECT_EQ(capped.folders.size(), kMaxFoundFolders);
  // Stopping at the limit counts as unfinished, since 10 of the 70 folders or more may be left.
  EXPECT_FALSE(capped.finished);

  // A clock that moves 3 s per look: the limit of 4 s stops the search before the second folder.
  auto now = std::chrono::steady_clock::time_point{};
  // Each call moves `now` on by 3 s, giving 3, 6 and 9 s: by the third look 6 s have passed, more
  // than the limit. What was found until then is still returned.
  const SearchClock slow = [&] { return now += std::chrono::seconds(3); };
  const FolderSearchResult late = search_folders("taxes", places, slow);
  EXPECT_FALSE(late.finished);
  EXPECT_EQ(names_of(late.folders), std::vector<std::string>{"Taxes 2023"});
}

}  // namespace
}  // namespace qv
