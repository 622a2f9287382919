/*
 * Checks which folders a backup copies and what each is called inside it. A Settings value goes
 * through folders_to_back_up(), which settles the list of paths, and backup_sources(), which adds
 * a distinct name to each. The fixture points HOME and the volumes folder into a temporary tree,
 * so the results depend only on folders made there. Other tests cover what the scan of the home
 * folder leaves out and the default folders offered.
 */
#include <gtest/gtest.h>

#include "engine/place/backup_sources.h"
#include "engine/place/scan_reach.h"
#include "fakes/common/scoped_env.h"
#include "fakes/common/temp_folder.h"
#include "fakes/engine/temp_tree.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

class BackupSourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Six of these are the default folders; "Projects" is an extra one that is not among them.
    for (auto name : {"Desktop", "Documents", "Pictures", "Movies", "Music", "Downloads", "Projects"})
      fs::create_directories(home_ / name);
  }
  static Settings choice(std::string mode, std::vector<std::string> picked, std::vector<std::string> extra) {
    Settings settings;
    settings.mode = std::move(mode);
    settings.picked = std::move(picked);
    settings.extra = std::move(extra);
    return settings;
  }
  std::vector<std::string> names(const Settings& choice) {
    std::vector<std::string> out;
    for (const auto& source : backup_sources(choice)) out.push_back(source.name);
    return out;
  }
  fs::path folder(std::string_view rel) {
    fs::path path = dir_ / rel;
    fs::create_directories(path);
    return path;
  }

  // The order of these members matters: home_ is made from dir_, and both variables take their
  // values from the two above them.
  test::TempFolder dir_;
  fs::path home_ = dir_ / "home/ann";
  test::ScopedEnv home_env_{"HOME", home_.string()};
  test::ScopedEnv volumes_env_{"QV_VOLUMES_DIR", (dir_ / "Volumes").string()};
};

TEST_F(BackupSourcesTest, AllModeIsTheHomeFolderAndOutsideExtras) {
  fs::path taxes = home_ / "Documents/Taxes";
  fs::create_directories(taxes);
  fs::path outside = folder("elsewhere/Photos");
  // The capital in "Pick" matters: the mode is not recognised as "pick", so the whole home folder
  // is taken and the picked list ignored. Taxes lies in the home folder and drops out, with or
  // without the slash at its end.
  Settings settings = choice("Pick", {"Documents"}, {taxes.string(), taxes.string() + "/", outside.string()});
  auto folders = folders_to_back_up(settings);
  ASSERT_EQ(folders.size(), 2u);
  EXPECT_EQ(folders[0], home_);
  EXPECT_EQ(folders[1], outside);
  auto sources = backup_sources(settings);
  // The home folder has no name of its own, so its entries share the top level with the names of
  // the other sources.
  EXPECT_EQ(sources[0].name, "");
  EXPECT_EQ(sources[1].name, "Photos");
}

TEST_F(BackupSourcesTest, PickModeUsesTheDefaultFolderSpelling) {
  // This folder exists, so "../secret" is left out for leading outside the home folder and not for
  // being absent.
  fs::create_directories(dir_ / "home/secret");
  auto folders = folders_to_back_up(choice("pick", {"documents", "Projects", "Nowhere", "../secret", "/etc"}, {}));
  ASSERT_EQ(folders.size(), 2u);
  EXPECT_EQ(folders[0], home_ / "Documents");
  EXPECT_EQ(folders[1], home_ / "Projects");
}

TEST_F(BackupSourcesTest, OuterFolderWinsWhateverTheOrderAndDuplicatesDrop) {
  fs::path outer = folder("data"), inner = folder("data/inner");
  // The inner folder comes first, so it has to give way to an outer one that is found only later.
  auto folders = folders_to_back_up(choice("pick", {}, {inner.string(), outer.string(), outer.string()}));
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_EQ(folders[0], outer);
  // The root has no last component to take a name from.
  EXPECT_EQ(names(choice("pick", {}, {"/"})), std::vector<std::string>{"this Mac"});
}

// Inside the home folder only counts where its scan copies: not in a skipped place, not through a link.
TEST_F(BackupSourcesTest, FoldersTheHomeScanSkipsAreSourcesOfTheirOwn) {
  fs::path dropbox = home_ / "Library/CloudStorage/Dropbox", kept = home_ / ".Trash/kept",
           linked = home_ / "Documents/Linked", taxes = home_ / "Documents/Taxes";
  for (const auto& path : {dropbox, kept, taxes}) fs::create_directories(path);
  // The link lies in the home folder but its target doesn't, and the home scan does not go through
  // links. So the linked folder has to be a source itself.
  fs::create_directory_symlink(folder("elsewhere/Real"), linked);
  Settings all = choice("all", {}, {dropbox.string(), kept.string(), linked.string(), taxes.string()});
  // Taxes is missing because the home scan already copies it; the others follow the home folder in
  // the order given.
  EXPECT_EQ(folders_to_back_up(all), (std::vector<fs::path>{home_, dropbox, kept, linked}));
  EXPECT_EQ(names(all), (std::vector<std::string>{"", "Dropbox", "kept", "Linked"}));
  // A folder picked in a skipped place is copied whole, with what lies inside it.
  EXPECT_EQ(folders_to_back_up(choice("pick", {"Library"}, {dropbox.string()})),
            (std::vector<fs::path>{home_ / "Library"}));

  // A slash at the end makes no difference, and the link's target counts no more than the link
  // itself.
  const std::vector<std::pair<fs::path, bool>> copied_with_home = {
      {home_, true}, {taxes, true}, {home_ / "Documents/", true}, {dropbox, false}, {kept, false},
      {linked, false}, {dir_ / "elsewhere/Real", false}};
  for (const auto& [path, copied] : copied_with_home) EXPECT_EQ(home_backup_copies(path), copied) << path;
}

TEST_F(BackupSourcesTest, NamesAvoidClashesWithHomeEntriesAndReservedNames) {
  // The folder lies under the volumes folder set by the fixture, so its drive is called
  // "Passport". Its plain name would clash with Documents from the home folder.
  fs::path passport_docs = folder("Volumes/Passport/Documents");
  EXPECT_EQ(names(choice("all", {}, {passport_docs.string()})),
            (std::vector<std::string>{"", "Documents (from Passport drive)"}));

  fs::path a = folder("a/Photos"), b = folder("b/Photos"), c = folder("c/Photos");
  // The first source keeps the plain name and the second adds where it comes from. The third comes
  // from the same place, so that is taken too and a number follows.
  EXPECT_EQ(names(choice("pick", {}, {a.string(), b.string(), c.string()})),
            (std::vector<std::string>{"Photos", "Photos (from this Mac)", "Photos (from this Mac) (2)"}));

  fs::path older = folder("x/Older copies"), phones = folder("y/phones");
  // Both names are reserved in a backup, so they are changed even though no other source uses
  // them, and "phones" is matched in any letter case.
  EXPECT_EQ(names(choice("pick", {}, {older.string(), phones.string()})),
            (std::vector<std::string>{"Older copies (from this Mac)", "phones (from this Mac)"}));
}

TEST_F(BackupSourcesTest, DefaultFoldersMarkICloudDrive) {
  // The iCloud Drive folder has Documents but no Desktop, so only Documents is marked below.
  fs::create_directories(home_ / "Library/Mobile Documents/com~apple~CloudDocs/Documents");
  auto folders = default_folders();
  ASSERT_EQ(folders.size(), 6u);
  EXPECT_EQ(folders[0].name, "Desktop");
  EXPECT_EQ(folders[0].cloud, "");
  EXPECT_EQ(folders[1].path, (home_ / "Documents").string());
  EXPECT_EQ(folders[1].cloud, "iCloud Drive");
  EXPECT_EQ(folders[5].name, "Downloads");
}

}  // namespace
}  // namespace qv
