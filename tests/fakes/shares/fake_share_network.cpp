/*
 * Simulates mounting through one text file, the mount table. The fake mount command prints it, the
 * fake script runner appends to it, and MountsFromTable reads it to tell shares from plain
 * folders. mount_now changes the table at once, while serve_share only prepares a script that does
 * so when the program under test runs it. unmount removes the line but keeps the folder.
 */
#include "fakes/shares/fake_share_network.h"

#include <fstream>

#include "mac/share_address.h"

namespace qv::test {

namespace {

// all_recorded_arguments looks only at these paths, so a fake added in the constructor must be
// listed here too.
const char* const kFakePrograms[] = {"/sbin/mount", "/usr/bin/osascript", "/usr/bin/security"};

// Single-quoted for /bin/sh.
std::string sh_quote(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    // A quote cannot be escaped inside single quotes, so the text is closed, an escaped quote
    // added and the text reopened: Ann's becomes 'Ann'\''s'.
    if (c == '\'') quoted += "'\\''";
    else quoted.push_back(c);
  }
  return quoted + "'";
}

}  // namespace

// Depends on the members' declaration order: folder_ comes before the environment variables and
// the table path built from it, and mount_table_ before mounts_, which receives that path.
FakeShareNetwork::FakeShareNetwork()
    : home_env_("HOME", (folder_ / "home").string()),
      app_data_env_("QV_APP_DATA_DIR", (folder_ / "app data").string()),
      mount_table_(folder_ / "mount-table.txt") {
  std::filesystem::create_directories(home());
  std::filesystem::create_directories(volumes());
  // The root line gives existing paths outside the shares a match in the table, as on the
  // computer's own disk.
  write_test_file(mount_table_, "/dev/disk1s1 on / (apfs, local, journaled)\n");
  // The script prints the file afresh on each run, so later changes to the table show up without
  // replacing the fake.
  system.add_script("/sbin/mount", "cat " + sh_quote(mount_table_.string()));
  system.add_program("/usr/bin/security", "");
  // Until a test calls serve_share, mounting fails.
  refuse_mount("execution error: No such share (-43)");
}

std::string FakeShareNetwork::mount_line(std::string_view server, std::string_view share,
                                         std::string_view mount_name) const {
  // The leading slashes mark the line as a share for MountsFromTable, and unmount searches for the
  // part from " on " to " (", so this layout must stay in step with both.
  return "//guest@" + std::string(server) + "/" + escape_spaces_for_url(share) + " on " +
         (volumes() / mount_name).string() + " (smbfs, nodev, nosuid, mounted by guest)";
}

void FakeShareNetwork::add_mount_line(std::string_view line) {
  std::ofstream(mount_table_, std::ios::app) << line << "\n";
}

std::filesystem::path FakeShareNetwork::mount_now(std::string_view server, std::string_view share,
                                                  std::string_view mount_name) {
  std::filesystem::create_directories(volumes() / mount_name);
  add_mount_line(mount_line(server, share, mount_name));
  return volumes() / mount_name;
}

std::filesystem::path FakeShareNetwork::serve_share(std::string_view server, std::string_view share,
                                                    std::string_view mount_name, std::string_view holding) {
  std::filesystem::path mount_path = volumes() / mount_name;
  // Nothing exists until the script runs, so the returned path may still be missing. An empty
  // `holding` makes just the mount folder, and the line is added only if making the folder
  // succeeded.
  system.add_script("/usr/bin/osascript", "mkdir -p " + sh_quote((mount_path / holding).string()) + " && echo " +
                                              sh_quote(mount_line(server, share, mount_name)) + " >> " +
                                              sh_quote(mount_table_.string()));
  return mount_path;
}

void FakeShareNetwork::unmount(std::string_view mount_name) {
  // Including the text on both sides matches the whole path, so unmounting "Backups" leaves
  // "Backups-1" listed.
  const std::string gone = " on " + (volumes() / mount_name).string() + " (";
  std::string kept;
  std::ifstream lines(mount_table_);
  for (std::string line; std::getline(lines, line);)
    if (line.find(gone) == std::string::npos) kept += line + "\n";
  write_test_file(mount_table_, kept);
}

void FakeShareNetwork::refuse_mount(std::string_view error_text, int exit_code) {
  system.add_program("/usr/bin/osascript", "", exit_code, error_text);
}

// Arguments are grouped by program, not in the order of the calls, and text passed on standard
// input is not among them.
std::vector<std::string> FakeShareNetwork::all_recorded_arguments() const {
  std::vector<std::string> arguments;
  for (const char* program : kFakePrograms) {
    for (const FakeCall& call : system.calls(program)) arguments.insert(arguments.end(), call.args.begin(), call.args.end());
  }
  return arguments;
}

}  // namespace qv::test
