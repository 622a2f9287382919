#include "shell/self_install.h"

#include <pwd.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "fakes/common/fake_system_root.h"
#include "fakes/common/scoped_env.h"
#include "fakes/common/temp_folder.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::FakeSystemRoot;
using test::TempFolder;

TEST(SelfInstall, QuoteForShell) {
  // A single quote cannot be escaped within single quotes, so the text closes them, adds \' and
  // opens them again. An empty value still needs '' to remain an argument.
  EXPECT_EQ(quote_for_shell("a'b"), "'a'\\''b'");
  EXPECT_EQ(quote_for_shell("/Volumes/My Disk/X.app"), "'/Volumes/My Disk/X.app'");
  EXPECT_EQ(quote_for_shell(""), "''");
  // A byte that is not valid UTF-8 becomes the replacement character.
  EXPECT_EQ(quote_for_shell("a\xff"), "'a\xEF\xBF\xBD'");
}

// AppleScript reads its literal first and gives the result to the shell, so the shell quoting lies
// inside and the AppleScript escaping goes over it. The chown follows &&, so it runs after a
// successful copy; without it the files copied with administrator rights would not belong to the
// user.
TEST(SelfInstall, AdministratorScriptForPathsWithQuotesAndBackslashes) {
  std::string script = administrator_script("/Users/me/Down'loads/Q \"B\" \\x.app",
                                            "/Applications/Quorvale Backup.app", "me");
  // Shell line: /usr/bin/ditto '/Users/me/Down'\''loads/Q "B" \x.app' '/Applications/Quorvale Backup.app'
  //   && /usr/sbin/chown -R 'me' '/Applications/Quorvale Backup.app'; then \ -> \\ and " -> \".
  EXPECT_EQ(script,
            "do shell script \"/usr/bin/ditto '/Users/me/Down'\\\\''loads/Q \\\"B\\\" \\\\x.app' "
            "'/Applications/Quorvale Backup.app' && /usr/sbin/chown -R 'me' '/Applications/Quorvale Backup.app'\" "
            "with administrator privileges with prompt \"Quorvale Backup needs to put itself in your Applications "
            "folder.\"");
}

TEST(SelfInstall, OwnerComesFromTheRealUserNotFromUser) {
  // The variable is set to a wrong name, so a result taken from the environment would fail the
  // comparison with the account of the user id.
  test::ScopedEnv user("USER", "someone-else");
  std::vector<char> buffer(16384);
  passwd entry{}, *found = nullptr;
  ASSERT_EQ(getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found), 0);
  // getpwuid_r returns 0 also when it finds no entry, and then leaves this pointer null.
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(real_user_name(), found->pw_name);
}

TEST(SelfInstall, RunningBundleIsTheNearestFolderEndingInApp) {
  EXPECT_EQ(running_bundle("/x/Q.app/Contents/MacOS/quorvale-backup"), fs::path("/x/Q.app"));
  EXPECT_EQ(running_bundle("/x/A.app/B.app/Contents/MacOS/q"), fs::path("/x/A.app/B.app"));
  EXPECT_EQ(running_bundle("/home/me/build/bin/quorvale-backup"), std::nullopt);
  EXPECT_EQ(running_bundle("/x/Q.APP/Contents/MacOS/q"), std::nullopt);
  EXPECT_EQ(running_bundle("/x/Q.apps/q"), std::nullopt);
}

// Each row: where the program runs, what exists and how the system programs answer, and what
// self-installation then does.
struct Row {
  const char* name;
  const char* bundle;        // relative to the test folder; "" = bare executable
  bool target_exists;
  int ditto_exit;            // -1 = missing program
  int osascript_exit;
  bool copy_creates_target;  // the successful copier really makes the target
  int open_exit;
  InstallOutcome outcome;
  // Listed in the fixed order used for checking below, not in the order of the calls.
  std::vector<const char*> programs_run;
};

// A bundle lying directly in Applications goes on, whatever its name. Otherwise an existing target
// is opened without copying. With no target, ditto copies, osascript is the second try if that
// fails, xattr follows a successful copy, and the target must really exist before it is opened. If
// opening fails, the running program goes on.
TEST(SelfInstall, DecisionTable) {
  const Row rows[] = {
      {"bare executable", "", false, 0, 0, true, 0, InstallOutcome::go_on, {}},
      {"started from the target", "Applications/Quorvale Backup.app", true, 0, 0, true, 0, InstallOutcome::go_on, {}},
      {"other name directly in Applications", "Applications/Other.app", false, 0, 0, true, 0,
       InstallOutcome::go_on, {}},
      {"subfolder of Applications, target there", "Applications/Utilities/Q.app", true, 0, 0, true, 0,
       InstallOutcome::hand_over, {"open"}},
      {"downloads, copy works", "Downloads/Q.app", false, 0, 0, true, 0, InstallOutcome::hand_over,
       {"ditto", "xattr", "open"}},
      {"subfolder of Applications, no target", "Applications/Utilities/Q.app", false, 0, 0, true, 0,
       InstallOutcome::hand_over, {"ditto", "xattr", "open"}},
      {"copy fails, administrator copy works", "Downloads/Q.app", false, 1, 0, true, 0, InstallOutcome::hand_over,
       {"ditto", "osascript", "xattr", "open"}},
      {"copy fails, user cancels", "Downloads/Q.app", false, 1, 1, true, 0, InstallOutcome::go_on,
       {"ditto", "osascript"}},
      {"no ditto, no osascript", "Downloads/Q.app", false, -1, -1, true, 0, InstallOutcome::go_on, {}},
      {"copy claims success, target missing", "Downloads/Q.app", false, 0, 0, false, 0, InstallOutcome::go_on,
       {"ditto", "xattr"}},
      {"open fails", "Downloads/Q.app", true, 0, 0, true, 1, InstallOutcome::go_on, {"open"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempFolder folder("qv-install");
    FakeSystemRoot system;
    const fs::path applications = folder / "Applications";
    const fs::path target = applications / kTargetBundleName;
    fs::create_directories(applications);
    if (row.target_exists) fs::create_directories(target);
    // $2 is the copy's destination. The folder is made even when the script then exits with 1, so
    // the row where the user cancels has a target on disk and still must go on: a failed copy
    // counts as failed whatever it left behind.
    const std::string make_target = row.copy_creates_target ? "mkdir -p \"$2\"\n" : "";
    if (row.ditto_exit >= 0) system.add_script("/usr/bin/ditto", make_target + "exit " + std::to_string(row.ditto_exit));
    if (row.osascript_exit >= 0)
      system.add_script("/usr/bin/osascript",
                        (row.copy_creates_target && row.osascript_exit == 0 ? "mkdir -p '" + target.string() + "'\n"
                                                                             : std::string()) +
                            "exit " + std::to_string(row.osascript_exit));
    system.add_program("/usr/bin/xattr", "");
    system.add_program("/usr/bin/open", "", row.open_exit);

    InstallPlaces places;
    places.applications = applications;
    // The bare executable lies under bin with no .app folder of the test's above it, so there is
    // no bundle to install.
    places.executable = *row.bundle ? folder / row.bundle / "Contents/MacOS/quorvale-backup"
                                    : folder / "bin/quorvale-backup";
    EXPECT_EQ(self_install(places), row.outcome);

    std::vector<std::string> ran;
    for (const char* program : {"ditto", "osascript", "xattr", "open"}) {
      std::string path = std::string("/usr/bin/") + program;
      // A missing program leaves no call, so the row without ditto and osascript expects an empty
      // list although both would have been tried.
      if (!system.calls(path).empty()) ran.push_back(program);
    }
    EXPECT_EQ(ran, std::vector<std::string>(row.programs_run.begin(), row.programs_run.end()));

    const fs::path bundle = folder / row.bundle;
    // Skips a program that was not called; the list compared above has already settled which ones
    // had to run.
    auto first_args = [&system](const char* program, std::vector<std::string> expected) {
      auto calls = system.calls(program);
      if (!calls.empty()) {
        EXPECT_EQ(calls[0].args, expected) << program;
      }
    };
    first_args("/usr/bin/ditto", {bundle.string(), target.string()});
    first_args("/usr/bin/osascript", {"-e", administrator_script(bundle, target, real_user_name())});
    // The quarantine mark is removed from the installed copy, not from the bundle that is running.
    first_args("/usr/bin/xattr", {"-dr", "com.apple.quarantine", target.string()});
    // -n asks for a new instance; without it the system could bring the running program forward
    // instead of starting the installed one.
    first_args("/usr/bin/open", {"-n", target.string()});
  }
}

// Without a known executable path there is no bundle to copy, and even an available open must stay
// uncalled.
TEST(SelfInstall, UnknownExecutableGoesOn) {
  FakeSystemRoot system;
  system.add_program("/usr/bin/open", "");
  EXPECT_EQ(self_install(InstallPlaces{std::nullopt, "/Applications"}), InstallOutcome::go_on);
  EXPECT_TRUE(system.calls("/usr/bin/open").empty());
}

}  // namespace
}  // namespace qv
