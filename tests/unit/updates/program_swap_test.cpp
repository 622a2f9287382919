#include "updates/program_swap.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "common/json_record.h"
#include "fakes/common/temp_folder.h"
#include "fakes/engine/small_mount.h"
#include "fakes/updates/program_folder_world.h"
#include "fakes/updates/tar_writer.h"
#include "fakes/updates/update_site.h"
#include "updates/program_folder_lock.h"
#include "updates/update_checker.h"
#include "updates/new_file_identity.h"
#include "updates/update_names_list.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::everything_below;

// Sets the immutable flag, which refuses a rename over the file to root as well, for the
// object's life. False when the file system keeps no such flag.
class Immutable {
 public:
  explicit Immutable(fs::path path) : path_(std::move(path)) { set_ = set(true); }
  ~Immutable() {
    if (set_) set(false);
  }
  Immutable(const Immutable&) = delete;
  Immutable& operator=(const Immutable&) = delete;
  bool set() const { return set_; }

 private:
  bool set(bool on) {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
  }

  fs::path path_;
  bool set_ = false;
};

const std::vector<ArchiveFile> kUpdate = {{"Licence", 0644, "new licence"},
                                          {"qv-phone", 0755, "new helper"},
                                          {"Resources", 0644, "new resources"},
                                          {"quorvale-backup", 0755, "new program"}};

// The program folder before the update: the program, its helper and resources; no licence yet.
void write_old_program(const fs::path& folder) {
  test::write_test_file(folder / "quorvale-backup", "old program");
  test::write_test_file(folder / "qv-phone", "old helper");
  test::write_test_file(folder / "Resources", "old resources");
}

TEST(ProgramSwap, AllFilesChangeTogether) {
  test::TempFolder folder("qv-swap");
  write_old_program(folder.path());
  fs::create_symlink("quorvale-backup", folder / "Quorvale");  // a neighbour the update does not name
  ASSERT_EQ(swap_in_update(kUpdate, folder / "quorvale-backup"), std::nullopt);
  const auto after = everything_below(folder.path());
  EXPECT_EQ(after, (std::map<std::string, std::string>{
                       {"Licence", std::to_string(0644) + " file new licence"},
                       {"Quorvale", std::to_string(0777) + " link to quorvale-backup"},
                       {"Resources", std::to_string(0644) + " file new resources"},
                       {"quorvale-backup", std::to_string(0755) + " file new program"},
                       {"qv-phone", std::to_string(0755) + " file new helper"}}));
}

// Each step of the install fails in turn; every time all old files stay byte for byte, the
// sentence says so, and no staging folder is left.
TEST(ProgramSwap, AFailureAtAnyStepLeavesEveryOldFile) {
  struct Case {
    const char* name;
    const char* failing;  // the name whose step fails
    bool folder_in_the_way;
  };
  for (const Case& c : std::vector<Case>{{"a folder in the way of the first file", "Licence", true},
                                         {"a folder in the way of the helper", "qv-phone", true},
                                         {"a folder in the way of a later file", "Resources", true},
                                         {"a helper that cannot be replaced", "qv-phone", false},
                                         {"resources that cannot be replaced", "Resources", false},
                                         {"a program that cannot be replaced", "quorvale-backup", false}}) {
    SCOPED_TRACE(c.name);
    test::TempFolder folder("qv-swap");
    write_old_program(folder.path());
    std::optional<Immutable> fixed;
    if (c.folder_in_the_way) {
      fs::remove(folder / c.failing);
      test::write_test_file(folder / c.failing / "inside", "kept");
    } else {
      fixed.emplace(folder / c.failing);
      if (!fixed->set()) GTEST_SKIP() << "this file system keeps no immutable flag, or we are not root";
    }
    const auto before = everything_below(folder.path());

    const auto error = swap_in_update(kUpdate, folder / "quorvale-backup");
    ASSERT_NE(error, std::nullopt);
    EXPECT_TRUE(error->starts_with("Could not put " + std::string(c.failing) + " in place (")) << *error;
    EXPECT_TRUE(error->ends_with("The program and the files beside it were left as they were.")) << *error;
    EXPECT_EQ(everything_below(folder.path()), before);
  }
}

TEST(ProgramSwap, NoRoomForTheNewFilesLeavesTheOldOnes) {
  test::TempFolder root("qv-swap");
  test::SmallMount drive(root / "Applications", "64k");
  if (!drive.mounted()) GTEST_SKIP() << "mounting a drive needs root";
  write_old_program(root / "Applications");
  const auto before = everything_below(root / "Applications");
  std::vector<ArchiveFile> big = kUpdate;
  big[2].bytes = std::string(256 * 1024, 'r');

  const auto error = swap_in_update(big, root / "Applications" / "quorvale-backup");
  ASSERT_NE(error, std::nullopt);
  EXPECT_EQ(*error, "Could not write Resources of the update (" + os_error_text(ENOSPC) + ").");
  EXPECT_EQ(everything_below(root / "Applications"), before);
}

// What a power cut leaves after the licence and the helper were put in place: the staging folder
// with its list, the helper's old file kept aside, the resources and the program not moved yet.
// The list is the one the install writes, with the new files' identities, unless given.
fs::path leave_cut_short_install(const fs::path& folder, std::optional<std::string> list = std::nullopt) {
  const fs::path cut = folder / ".quorvale-update-Cut123";
  fs::create_directories(cut / "old");
  fs::rename(folder / "qv-phone", cut / "old" / "qv-phone");
  const std::vector<std::pair<std::string, fs::path>> new_files = {{"Licence", folder / "Licence"},
                                                                   {"qv-phone", folder / "qv-phone"},
                                                                   {"Resources", cut / "new" / "Resources"},
                                                                   {"quorvale-backup", cut / "new" / "quorvale-backup"}};
  std::vector<ListedName> names;
  for (const auto& [name, path] : new_files) {
    const std::string bytes = std::find_if(kUpdate.begin(), kUpdate.end(), [&](auto& f) { return f.name == name; })->bytes;
    test::write_test_file(path, bytes);
    const struct timespec written_at[2] = {{1'765'872'000, 0}, {1'765'872'000, 0}};  // as the install stamps them
    ::utimensat(AT_FDCWD, path.c_str(), written_at, 0);
    struct stat status {};
    ::stat(path.c_str(), &status);
    names.push_back({name, identity_of(bytes, status)});
  }
  test::write_test_file(cut / "names", list.value_or(names_list_text(names)));
  return cut;
}

// The start puts the old files back and removes the folder; a folder without its list is only removed.
TEST(ProgramSwap, AnInstallCutShortIsUndoneAtTheNextStart) {
  test::UpdateSite site;
  const fs::path folder = site.program_path().parent_path();
  const auto before = everything_below(folder);
  leave_cut_short_install(folder);
  test::write_test_file(folder / ".quorvale-update-Done456" / "old" / "qv-phone", "older helper");

  UpdateChecker checker(site.environment());
  checker.undo_interrupted_install();
  EXPECT_EQ(everything_below(folder), before);
  EXPECT_EQ(checker.status().state, "");
}

// A list cut short anywhere names too little, and no new file's identity: the old files kept
// aside are put back only where nothing stands. The licence, which the update adds, has no old file
// to tell of it, so it stays, whole; the helper at its name is not proven the update's, so it
// stays as well, and its old file is kept.
TEST(ProgramSwap, AListCutShortPutsNothingOverWhatItCannotProveTheUpdates) {
  const std::string whole = names_list_text(
      {{"Licence", std::nullopt}, {"qv-phone", std::nullopt}, {"Resources", std::nullopt}, {"quorvale-backup", std::nullopt}});
  for (size_t cut_at = 0; cut_at < whole.size(); ++cut_at) {
    SCOPED_TRACE(cut_at);
    test::TempFolder folder("qv-swap");
    write_old_program(folder.path());
    const fs::path cut = leave_cut_short_install(folder.path(), whole.substr(0, cut_at));

    EXPECT_EQ(undo_interrupted_update(folder / "quorvale-backup"),
              "An update that was cut short could not be wholly undone: qv-phone holds what the update did not put "
              "there, so it was left as it is. The old qv-phone is kept in " + (cut / "old").string() + ".");
    EXPECT_EQ(test::read_test_file(folder / "qv-phone"), "new helper");
    EXPECT_EQ(test::read_test_file(cut / "old" / "qv-phone"), "old helper");
    EXPECT_EQ(test::read_test_file(folder / "Resources"), "old resources");
  }
}

// A name that holds neither its old entry nor the update's file gets nothing put over it, and
// nothing of it is taken: whatever the user put there (a file of their own, the update's file
// written over in place, a copy of the update's bytes, a folder) stays, the old entry stays kept
// aside, and the start says so. Every other name is put back.
TEST(ProgramSwap, AnUndoPutsNothingOverWhatTheUserPutAtAName) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& helper)> put;
  };
  for (const Case& c : std::vector<Case>{
           {"a file of the user's", [](auto& helper) {
              fs::remove(helper);
              test::write_test_file(helper, "the user's helper");
            }},
           {"the update's file written over in place", [](auto& helper) {
              test::write_test_file(helper, "the user's helper");  // the same inode, other bytes
            }},
           {"a copy of the update's bytes", [](auto& helper) {
              fs::remove(helper);
              test::write_test_file(helper, "new helper");
              const struct timespec earlier[2] = {{1'600'000'000, 0}, {1'600'000'000, 0}};
              ::utimensat(AT_FDCWD, helper.c_str(), earlier, 0);
            }},
           {"a folder", [](auto& helper) {
              fs::remove(helper);
              test::write_test_file(helper / "inside", "the user's");
            }}}) {
    SCOPED_TRACE(c.name);
    test::TempFolder folder("qv-swap");
    write_old_program(folder.path());
    const fs::path cut = leave_cut_short_install(folder.path());
    c.put(folder / "qv-phone");
    const auto users = everything_below(folder.path()).extract("qv-phone");

    EXPECT_EQ(undo_interrupted_update(folder / "quorvale-backup"),
              "An update that was cut short could not be wholly undone: qv-phone holds what the update did not put "
              "there, so it was left as it is. The old qv-phone is kept in " + (cut / "old").string() + ".");
    EXPECT_EQ(everything_below(folder.path()).extract("qv-phone").mapped(), users.mapped());
    EXPECT_EQ(test::read_test_file(cut / "old" / "qv-phone"), "old helper");
    EXPECT_EQ(test::read_test_file(folder / "Resources"), "old resources");
    EXPECT_FALSE(fs::exists(folder / "Licence"));
  }
}

// Whatever stands in a staging folder where this program keeps its own files, nothing is taken
// from it or through it: the folder is left as it is, and so is everything elsewhere.
TEST(ProgramSwap, NothingInAStagingFolderIsFollowedAsALink) {
  struct Case {
    const char* name;
    const char* odd;  // the entry the sentence names; empty when the folder is not one at all
    std::function<void(const fs::path& cut, const fs::path& elsewhere)> plant;
  };
  const auto replace_by_link = [](const fs::path& entry, const fs::path& target) {
    fs::remove_all(entry);
    fs::create_symlink(target, entry);
  };
  for (const Case& c : std::vector<Case>{
           {"the old files a link elsewhere", "old", [&](auto& cut, auto& elsewhere) { replace_by_link(cut / "old", elsewhere); }},
           {"the new files a link elsewhere", "new", [&](auto& cut, auto& elsewhere) { replace_by_link(cut / "new", elsewhere); }},
           {"the list a link", "names", [&](auto& cut, auto& elsewhere) { replace_by_link(cut / "names", elsewhere / "names"); }},
           {"an old file a link to a folder elsewhere", "",
            [&](auto& cut, auto& elsewhere) { replace_by_link(cut / "old" / "qv-phone", elsewhere); }},
           {"a folder among the old files", "old/Resources",
            [](auto& cut, auto&) { fs::create_directories(cut / "old" / "Resources"); }},
           {"a link among the new files", "new/Resources",
            [&](auto& cut, auto& elsewhere) { replace_by_link(cut / "new" / "Resources", elsewhere / "qv-phone"); }},
           {"an old file the list does not name", "old/Notes",
            [](auto& cut, auto&) { test::write_test_file(cut / "old" / "Notes", "notes"); }},
       }) {
    SCOPED_TRACE(c.name);
    test::TempFolder root("qv-swap");
    const fs::path folder = root / "program", elsewhere = root / "elsewhere";
    write_old_program(folder);
    test::write_test_file(elsewhere / "qv-phone", "another program's helper");
    test::write_test_file(elsewhere / "names", "names elsewhere");
    const fs::path cut = leave_cut_short_install(folder);
    c.plant(cut, elsewhere);
    const auto before = everything_below(root.path());
    const auto elsewhere_before = everything_below(elsewhere);

    const auto said = undo_interrupted_update(folder / "quorvale-backup");
    if (*c.odd == '\0') {
      // A link kept aside (the helper's name was one before) is put back as the link it is;
      // nothing it points at moves.
      EXPECT_EQ(said, std::nullopt);
      EXPECT_EQ(fs::read_symlink(folder / "qv-phone"), elsewhere);
      EXPECT_EQ(everything_below(elsewhere), elsewhere_before);
      continue;
    }
    EXPECT_EQ(said, "An update that was cut short was left as it is: " + (cut / c.odd).string() +
                        " is not what this program puts there, so nothing was taken from it.");
    EXPECT_EQ(everything_below(root.path()), before);
  }
}

// A folder named as a staging folder that is a link is none: it is passed over and stays.
TEST(ProgramSwap, AStagingFolderThatIsALinkIsPassedOver) {
  test::TempFolder root("qv-swap");
  const fs::path folder = root / "program";
  write_old_program(folder);
  write_old_program(root / "elsewhere");
  const fs::path cut = leave_cut_short_install(root / "elsewhere");
  fs::create_symlink(cut, folder / cut.filename());
  const auto before = everything_below(root.path());

  EXPECT_EQ(undo_interrupted_update(folder / "quorvale-backup"), std::nullopt);
  EXPECT_EQ(everything_below(root.path()), before);
}

// One install or undo at a time, across processes and users: while the lock of the program's
// folder is held, an install refuses at once and an undo leaves everything as it is.
TEST(ProgramSwap, WhileAnotherHoldsTheFolderNothingIsTouched) {
  test::TempFolder folder("qv-swap");
  write_old_program(folder.path());
  leave_cut_short_install(folder.path());
  {
    const ProgramFolderLock held(folder.path());
    ASSERT_TRUE(held.taken());
    const auto cut_short = everything_below(folder.path());  // with the lock's file
    EXPECT_EQ(swap_in_update(kUpdate, folder / "quorvale-backup"),
              "Another copy of Quorvale Backup is putting an update in place or taking one back at this moment.");
    EXPECT_EQ(undo_interrupted_update(folder / "quorvale-backup"), std::nullopt);
    EXPECT_EQ(everything_below(folder.path()), cut_short);
  }
  ASSERT_EQ(swap_in_update(kUpdate, folder / "quorvale-backup"), std::nullopt);
  EXPECT_EQ(test::read_test_file(folder / "qv-phone"), "new helper");
  EXPECT_EQ(everything_below(folder.path()).size(), 4u);
}

// What already held: an archive the reader refuses changes nothing, and leaves no staging folder.
TEST(ProgramSwap, ARefusedArchiveChangesNothing) {
  test::UpdateSite site;
  const auto env = site.environment();
  const fs::path folder = site.program_path().parent_path();
  const auto before = everything_below(folder);
  const std::string larger = test::make_tar({{"quorvale-backup", std::string(1 << 20, 'p')}}).substr(0, 2048);
  const std::string whole = site.archive_of();
  struct Case {
    const char* name;
    std::string archive;
  };
  for (const Case& c : std::vector<Case>{{"cut short", whole.substr(0, whole.size() - 600)},
                                         {"escape", test::make_tar({{"../escape", "x"}, {"quorvale-backup", "p"}})},
                                         {"symbolic link", test::make_tar({{"quorvale-backup", "", 0777, '2'}})},
                                         {"larger than the archive", larger}}) {
    const auto error = env.updater->install(site.offer("0.1.3", site.sign_for("0.1.3", c.archive)), c.archive);
    ASSERT_NE(error, std::nullopt) << c.name;
    EXPECT_FALSE(error->text.empty()) << c.name;
    EXPECT_EQ(everything_below(folder), before) << c.name;
  }
  EXPECT_FALSE(fs::exists(folder.parent_path() / "escape"));
}

}  // namespace
}  // namespace qv
