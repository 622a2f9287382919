// The undo of an install cut short is cut short itself, and a later start finishes it: every
// name of the program's folder ends wholly old (or, once the install had ended, wholly new), and
// nothing outside the folder changes. The install and the undo are the program's own, each killed
// with SIGKILL at a stop between its steps (QV_TEST_INSTALL_PAUSES), as a power cut would stop it.
#include <signal.h>
#include <sys/stat.h>

#include <fcntl.h>

#include <functional>
#include <future>
#include <memory>

#include <gtest/gtest.h>

#include "fakes/engine/mounted_drive.h"
#include "fakes/engine/small_mount.h"
#include "fakes/shell/app_under_test.h"
#include "fakes/updates/install_run.h"
#include "fakes/updates/program_folder_world.h"
#include "fakes/updates/step_pauses.h"
#include "updates/install_pauses.h"
#include "updates/program_swap.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::everything_below;
using test::StepPauses;

// A program's folder of small files, for the many cases (the install never looks at the bytes):
// the update replaces the program, its helper and its resources, and adds a licence. A folder
// beside it holds what nothing may touch.
class SmallWorld {
 public:
  explicit SmallWorld(fs::path root) : root_(std::move(root)) {
    write(folder() / "quorvale-backup", "old program", 0755);
    write(folder() / "qv-phone", "old helper", 0755);
    write(folder() / "Resources", "old resources", 0644);
    write(update() / "quorvale-backup", "new program", 0755);
    write(update() / "qv-phone", "new helper", 0755);
    write(update() / "Resources", "new resources", 0644);
    write(update() / "Licence", "new licence", 0644);
    write(root_ / "elsewhere" / "qv-phone", "a helper of another program", 0644);
  }

  fs::path folder() const { return root_ / "Quorvale Backup"; }
  fs::path program() const { return folder() / "quorvale-backup"; }
  // What a start would run: a whole program, old or new, at the program's name.
  bool program_there() const {
    struct stat status {};
    if (::lstat(program().c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    const std::string bytes = test::read_test_file(program());
    return bytes == "old program" || bytes == "new program";
  }
  fs::path update() const { return root_ / "update"; }
  std::map<std::string, std::string> outside() const { return everything_below(root_, folder()); }

 private:
  static void write(const fs::path& path, const std::string& bytes, unsigned mode) {
    test::write_test_file(path, bytes);
    fs::permissions(path, fs::perms(mode));
  }

  fs::path root_;
};

// Kills the install before `step`, as a power cut would stop it.
void cut_install(const SmallWorld& world, const fs::path& pauses, const std::string& step) {
  StepPauses stops(pauses);
  test::InstallRun install(world.program(), world.update(), stops.folder());
  ASSERT_TRUE(stops.run_to(step));
  install.kill_now();
  EXPECT_TRUE(world.program_there()) << "no program to start after a cut before " << step;
}

// An install that runs through tells its steps, and what every name holds before and after it.
struct ReferenceInstall {
  std::vector<std::string> steps;
  std::map<std::string, std::string> old_files, new_files;
};
ReferenceInstall run_through(const SmallWorld& world, const fs::path& pauses) {
  ReferenceInstall reference;
  reference.old_files = everything_below(world.folder());
  StepPauses stops(pauses);
  stops.let_go();
  const auto outcome = test::InstallRun(world.program(), world.update(), stops.folder()).finish();
  EXPECT_EQ(outcome.status, 0) << outcome.said;
  reference.steps = stops.steps();
  reference.new_files = everything_below(world.folder());
  return reference;
}

// Each step of the install, crossed with each step of the undo that a start then runs, each cut
// there; then the undo of one more start. Worlds are made under `drive`, the stops under `pauses`.
void cut_every_install_and_undo_step(const fs::path& drive, const fs::path& pauses) {
  int made = 0;
  const auto new_world = [&] { return SmallWorld(drive / ("case-" + std::to_string(++made))); };
  const auto [steps, old_files, new_files] = run_through(new_world(), pauses / "install steps");
  ASSERT_EQ(new_files.size(), old_files.size() + 1);

  int cases = 0;
  for (const std::string& install_step : steps) {
    // Once the list is gone the install has ended: the new files stay.
    const auto& whole = install_step == "remove the staging folder" ? new_files : old_files;

    // The undo at the next start, let run through, tells its steps for this cut.
    const SmallWorld probed = new_world();
    const auto outside = probed.outside();
    cut_install(probed, pauses / std::to_string(made) / "install", install_step);
    StepPauses undo_steps(pauses / std::to_string(made) / "undo");
    undo_steps.let_go();
    EXPECT_EQ(test::InstallRun::undo(probed.program(), undo_steps.folder()).finish().status, 0);
    EXPECT_EQ(everything_below(probed.folder()), whole) << "an install cut before " << install_step;
    EXPECT_EQ(probed.outside(), outside);

    for (const std::string& undo_step : undo_steps.steps()) {
      SCOPED_TRACE("an install cut before " + install_step + ", its undo cut before " + undo_step);
      const SmallWorld world = new_world();
      cut_install(world, pauses / std::to_string(made) / "install", install_step);
      StepPauses stops(pauses / std::to_string(made) / "undo");
      auto undo = test::InstallRun::undo(world.program(), stops.folder());
      ASSERT_TRUE(stops.run_to(undo_step));
      undo.kill_now();
      EXPECT_TRUE(world.program_there()) << "no program to start";

      EXPECT_EQ(undo_interrupted_update(world.program()), std::nullopt);
      EXPECT_EQ(everything_below(world.folder()), whole);
      EXPECT_EQ(world.outside(), outside);
      ++cases;
    }
  }
  // The install and the undo stopped where they were told to (else nothing above was cut): each
  // name put back, and each old file moved back, after each move of the install.
  EXPECT_GT(cases, 30);
}

// Where the test keeps its stops, and the worlds of a drive that makes links: a tmpfs where the
// machine lets the test mount one, so that the many cases do not wait for the disk's syncs.
class Scratch {
 public:
  Scratch() : root_("qv-undo-cut"), tmpfs_(root_ / "tmpfs", "256m") {}
  fs::path path() const { return tmpfs_.mounted() ? root_ / "tmpfs" : root_.path(); }

 private:
  test::TempFolder root_;
  test::SmallMount tmpfs_;
};

// Runs the cases in worlds on tmpfs (a drive that makes links) or on an exFAT stick (one without:
// there the old entry and the new file are kept aside by copies).
void on_drive(test::DriveKind kind, void (*cases)(const fs::path& drive, const fs::path& pauses)) {
  const Scratch scratch;
  if (kind == test::DriveKind::tmpfs) return cases(scratch.path() / "drive", scratch.path() / "pauses");
  test::MountedDrive drive(kind, scratch.path() / "stick", 64 << 20);
  if (!drive.mounted()) GTEST_SKIP() << drive.why_not();
  cases(drive.path(), scratch.path() / "pauses");
}

TEST(UndoCutShort, EveryCutOfTheInstallAndOfItsUndoEndsWhole) {
  on_drive(test::DriveKind::tmpfs, cut_every_install_and_undo_step);
}

TEST(UndoCutShort, EveryCutEndsWholeOnADriveWithoutLinks) {
  on_drive(test::DriveKind::exfat, cut_every_install_and_undo_step);
}

// What the user may do to the program's folder after a cut: put files of their own at its names.
// The undo must take none of them and put nothing over them.
struct UserAction {
  const char* name;
  std::function<std::vector<std::string>(const SmallWorld&)> act;  // gives the names it wrote
};
const UserAction kUserActions[] = {
    {"puts resources of their own at the name", [](const SmallWorld& world) {
       fs::remove(world.folder() / "Resources");
       test::write_test_file(world.folder() / "Resources", "the user's resources");
       return std::vector<std::string>{"Resources"};
     }},
    // Each written into what stands at its name, with the times of the release they unpacked.
    {"copies the whole new release over the folder, file by file", [](const SmallWorld& world) {
       std::vector<std::string> names;
       for (const auto& entry : fs::directory_iterator(world.update())) {
         const fs::path copy = world.folder() / entry.path().filename();
         fs::copy_file(entry.path(), copy, fs::copy_options::overwrite_existing);
         const struct timespec released[2] = {{1'700'000'000, 0}, {1'700'000'000, 0}};
         ::utimensat(AT_FDCWD, copy.c_str(), released, AT_SYMLINK_NOFOLLOW);
         names.push_back(entry.path().filename().string());
       }
       return names;
     }},
};

fs::path staging_folder_in(const fs::path& folder) {
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename().string().starts_with(".quorvale-update-")) return entry.path();
  return {};
}

// Each step of the install cut, then the user puts files of their own at names, then a start
// undoes what is left. Every name the user wrote holds what they put there; every other name is
// wholly old (or wholly new, once the install had ended); the program is there at every step;
// and the undo says which names hold the user's files, and where their old files are kept.
void users_files_after_every_cut(const fs::path& drive, const fs::path& pauses) {
  int made = 0;
  const auto new_world = [&] { return SmallWorld(drive / ("user-case-" + std::to_string(++made))); };
  const auto [steps, old_files, new_files] = run_through(new_world(), pauses / "install steps");

  for (const std::string& step : steps) {
    for (const UserAction& user : kUserActions) {
      SCOPED_TRACE("an install cut before " + step + ", then the user " + user.name);
      const SmallWorld world = new_world();
      const auto outside = world.outside();
      cut_install(world, pauses / std::to_string(made), step);
      const auto written = user.act(world);
      const auto now = everything_below(world.folder());
      std::map<std::string, std::string> users;
      for (const std::string& name : written) users[name] = now.at(name);

      const auto undone = test::InstallRun::undo(world.program()).finish();
      EXPECT_TRUE(world.program_there());
      EXPECT_EQ(world.outside(), outside);
      auto expected = step == "remove the staging folder" ? new_files : old_files;
      for (const auto& [name, what] : users) expected[name] = what;
      const fs::path staging = staging_folder_in(world.folder());
      auto after = everything_below(world.folder(), staging);
      if (!staging.empty()) after.erase(staging.filename().string());
      EXPECT_EQ(after, expected);

      if (staging.empty()) {
        EXPECT_EQ(undone.status, 0) << undone.said;
        continue;
      }
      // Kept: the old file of each name that holds the user's file, and only those.
      EXPECT_EQ(undone.status, 1);
      EXPECT_TRUE(undone.said.starts_with("An update that was cut short could not be wholly undone: ")) << undone.said;
      EXPECT_NE(undone.said.find((staging / "old").string()), std::string::npos) << undone.said;
      for (const auto& kept : fs::directory_iterator(staging / "old")) {
        const std::string name = kept.path().filename().string();
        EXPECT_TRUE(users.contains(name)) << name;
        const std::string& old_file = old_files.at(name);
        EXPECT_EQ("file " + test::read_test_file(kept.path()), old_file.substr(old_file.find("file ")));
        EXPECT_NE(undone.said.find(name), std::string::npos) << undone.said;
      }
    }
  }
}

TEST(UndoCutShort, TheUsersFilesAtTheNamesAreNeverTakenNorPutOver) {
  on_drive(test::DriveKind::tmpfs, users_files_after_every_cut);
}

TEST(UndoCutShort, TheUsersFilesStayOnADriveWithoutLinks) {
  on_drive(test::DriveKind::exfat, users_files_after_every_cut);
}

// The real program, started with stops, waits before the step of its undo that the test names,
// and is killed there.
void kill_start_at(const test::ProgramFolderWorld& world, const std::string& step) {
  StepPauses stops(world.pauses() / ("start killed before " + step));
  const fs::path pid_file = stops.folder() / "pid";
  // /bin/sh writes its process id, which the program keeps once sh has become it.
  const std::vector<std::string> telling_its_id = {"/bin/sh", "-c", "echo $$ > '" + pid_file.string() + "'; exec \"$0\""};
  auto start = std::async(std::launch::async, [&] {
    test::AppUnderTest app(test::merged_env(world.env(), {{kInstallPausesVariable, stops.folder().string()}}),
                           world.program(), telling_its_id);
  });
  ASSERT_TRUE(stops.run_to(step));
  ASSERT_EQ(::kill(std::stoi(test::read_test_file(pid_file)), SIGKILL), 0);
  EXPECT_THROW(start.get(), std::runtime_error);  // it ended before its window opened
}

// The real program is killed while its undo puts the old files back: before the first name, and
// before the last, once every other name is back. The next start finishes the undo.
TEST(UndoCutShort, TheRealProgramKilledDuringItsUndoIsFinishedByTheNextStart) {
  test::ProgramFolderWorld world;
  const auto outside = world.outside();
  for (const std::string step : {"put back Resources", "put back quorvale-backup"}) {
    SCOPED_TRACE(step);
    fs::remove_all(world.folder());
    world.lay_out_old_program();
    StepPauses install(world.pauses() / ("install cut for " + step));
    test::InstallRun cut(world.program(), world.update(), install.folder());
    ASSERT_TRUE(install.run_to("remove the list"));  // every name holds its new file
    cut.kill_now();
    kill_start_at(world, step);

    test::AppUnderTest app(world.env(), world.program());
    EXPECT_EQ(world.names(), test::ProgramFolderWorld::every_name("old"));
    EXPECT_EQ(world.outside(), outside);
    EXPECT_NE(app.run_js("return (await QvShell.invoke('overview')).update")["state"], "error");
  }
}

}  // namespace
}  // namespace qv
