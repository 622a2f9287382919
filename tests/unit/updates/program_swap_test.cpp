#include "updates/program_swap.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <map>

#include <gtest/gtest.h>

#include "common/json_record.h"
#include "fakes/common/temp_folder.h"
#include "fakes/engine/small_mount.h"
#include "fakes/updates/tar_writer.h"
#include "fakes/updates/update_site.h"
#include "updates/update_checker.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// Everything below a folder, hidden entries included: each path with its kind, mode and bytes.
std::map<std::string, std::string> everything_below(const fs::path& folder) {
  std::map<std::string, std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const auto status = entry.symlink_status();
    std::string what = std::to_string(static_cast<unsigned>(status.permissions()));
    if (fs::is_symlink(status)) what += " link to " + fs::read_symlink(entry.path()).string();
    else if (fs::is_directory(status)) what += " folder";
    else what += " file " + test::read_test_file(entry.path());
    found[entry.path().lexically_relative(folder).string()] = what;
  }
  return found;
}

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
// with the list of names, the helper's old copy, and the program not moved yet. The update thread
// puts the old files back as soon as the program starts again, and removes the folder; a folder
// without its list is only removed.
TEST(ProgramSwap, AnInstallCutShortIsUndoneAtTheNextStart) {
  test::UpdateSite site;
  const fs::path folder = site.program_path().parent_path();
  const auto before = everything_below(folder);
  const fs::path cut = folder / ".quorvale-update-Cut123";
  constexpr char names[] = "Licence\0qv-phone\0quorvale-backup\0";
  test::write_test_file(cut / "names", std::string(names, sizeof names - 1));
  fs::create_directories(cut / "old");
  fs::rename(folder / "qv-phone", cut / "old" / "qv-phone");
  test::write_test_file(folder / "qv-phone", "new helper");
  test::write_test_file(folder / "Licence", "new licence");
  test::write_test_file(cut / "new" / "quorvale-backup", "new program");
  test::write_test_file(folder / ".quorvale-update-Done456" / "old" / "qv-phone", "older helper");

  UpdateChecker checker(site.environment());
  struct Stop {};
  site.on_sleep = [](std::chrono::seconds) { throw Stop{}; };
  EXPECT_THROW(checker.run_loop(new_job()), Stop);
  EXPECT_EQ(everything_below(folder), before);
  EXPECT_EQ(checker.status().state, "");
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
