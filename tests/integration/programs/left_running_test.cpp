// Programs whose job is to leave something running: a mount helper that leaves its file-system
// daemon behind, and an opener that starts an application and ends. What they leave goes on after
// the program run that started them has ended.
#include <signal.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/process_runner.h"
#include "fakes/common/eventually.h"
#include "fakes/common/fake_system_root.h"
#include "fakes/common/temp_folder.h"
#include "fakes/shares/fake_share_network.h"
#include "mac/network_shares.h"
#include "shell/self_install.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

// Single-quoted for /bin/sh.
std::string sh_quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') quoted += "'\\''";
    else quoted.push_back(c);
  }
  return quoted + "'";
}

// Runs a program of this machine (not a fake) and tells whether it ended with 0; its output, when
// it is wanted, in `out`.
bool run_here(const std::string& program, std::vector<std::string> args, std::string* out = nullptr) {
  ProgramRun run;
  run.program = program;
  run.args = std::move(args);
  run.map_system_root = false;
  ProgramResult result = run_program(run);
  if (out) *out = result.out;
  return result.started && !result.timed_out && result.exit_code == 0;
}

// Whether the process is still running (not gone, and not a zombie no one has reaped yet).
bool process_runs(pid_t pid) {
  const std::string stat = read_test_file("/proc/" + std::to_string(pid) + "/stat");
  const auto name_end = stat.rfind(')');
  return name_end != std::string::npos && stat.compare(name_end + 1, 3, " Z ") != 0;
}

constexpr long kFuseMagic = 0x65735546;
constexpr const char* kFuseDriver = "/usr/sbin/mount.exfat-fuse";

// An empty exFAT image on a loop device, for a fake mount helper to mount with the FUSE driver;
// whatever was mounted at `mount_point` is unmounted, and the loop device let go, at the end.
class ExfatDevice {
 public:
  ExfatDevice(const fs::path& image, fs::path mount_point) : mount_point_(std::move(mount_point)) {
    if (::geteuid() != 0) {
      why_not_ = "mounting a drive needs root here";
      return;
    }
    write_test_file(image, "");
    fs::resize_file(image, 64 << 20);
    std::string device;
    if (::access(kFuseDriver, X_OK) != 0 || !run_here("/usr/sbin/mkfs.exfat", {image.string()}) ||
        !run_here("/usr/sbin/losetup", {"--find", "--show", image.string()}, &device)) {
      why_not_ = "no exFAT tools or no loop device here (scripts/install-deps.sh installs the tools)";
      return;
    }
    while (!device.empty() && (device.back() == '\n' || device.back() == ' ')) device.pop_back();
    device_ = device;
  }
  // Unmounts whatever is at the mount point, a driver that is gone included.
  ~ExfatDevice() {
    if (device_.empty()) return;
    if (read_test_file("/proc/self/mounts").find(" " + mount_point_.string() + " ") != std::string::npos)
      run_here("/bin/umount", {mount_point_.string()});
    run_here("/usr/sbin/losetup", {"--detach", device_});
  }
  ExfatDevice(const ExfatDevice&) = delete;
  ExfatDevice& operator=(const ExfatDevice&) = delete;

  const std::string& device() const { return device_; }
  const std::string& why_not() const { return why_not_; }
  bool is_fuse_mount() const {
    struct statfs status {};
    return ::statfs(mount_point_.c_str(), &status) == 0 && status.f_type == kFuseMagic;
  }

 private:
  fs::path mount_point_;
  std::string device_;
  std::string why_not_;
};

// Connecting a network folder whose mount helper leaves its file-system daemon running (as FUSE
// helpers do): once connect_share answers ok, the folder is there and takes files, and still does
// a while later.
TEST(LeftRunning, AMountHelpersDaemonServesTheFolderAfterConnectShareAnswers) {
  FakeShareNetwork net;
  const fs::path mount_point = net.volumes() / "Backups";
  TempFolder images("qv-left-running");
  ExfatDevice exfat(images / "share.img", mount_point);
  if (exfat.device().empty()) GTEST_SKIP() << exfat.why_not();
  // "mount volume" mounts the device through the FUSE driver (its daemon stays, holding whatever
  // streams it keeps), then the mount table lists the share.
  net.system.add_script("/usr/bin/osascript",
                        "mkdir -p " + sh_quote(mount_point.string()) + " && " + kFuseDriver + " " +
                            sh_quote(exfat.device()) + " " + sh_quote(mount_point.string()));
  net.add_mount_line("//guest@NAS/Backups on " + mount_point.string() + " (smbfs, nodev, nosuid, mounted by guest)");

  ShareReply reply = connect_share("smb://NAS/Backups/Photos", "", "", false);

  ASSERT_TRUE(reply.ok) << reply.message;
  EXPECT_EQ(reply.path, (mount_point / "Photos").string());
  ASSERT_EQ(net.system.calls("/usr/bin/osascript").size(), 1u);
  EXPECT_TRUE(exfat.is_fuse_mount());
  // A daemon ended with its helper would leave "Transport endpoint is not connected" here.
  write_test_file(mount_point / "Photos" / "a.txt", "kept");
  EXPECT_EQ(read_test_file(mount_point / "Photos" / "a.txt"), "kept");
  std::error_code error;
  EXPECT_TRUE(fs::is_directory(mount_point / "Photos", error)) << error.message();
}

// The first start from outside Applications opens the installed copy and hands over to it: the
// copy the opener started in the background goes on after the opener ends, whatever the opener's
// exit status, and may write to the streams it was given.
TEST(LeftRunning, TheApplicationAnOpenerStartedGoesOn) {
  struct Case {
    int open_exit;
    InstallOutcome outcome;
  };
  for (const Case& c : {Case{0, InstallOutcome::hand_over}, Case{1, InstallOutcome::go_on}}) {
    SCOPED_TRACE("the opener exits " + std::to_string(c.open_exit));
    FakeSystemRoot system;
    TempFolder folder("qv-opener");
    const fs::path applications = folder / "Applications";
    fs::create_directories(applications / kTargetBundleName);
    const fs::path pid_file = folder / "app.pid", wrote = folder / "app-wrote";
    // The application: notes its id, then writes a line once the opener has ended, and runs on.
    system.add_script("/usr/bin/open",
                      "sh -c 'echo $$ > \"$1\"; while kill -0 \"$3\" 2>/dev/null; do sleep 0.01; done\n"
                      "echo \"the app started\" >&2; touch \"$2\"; exec sleep 600' app " +
                          sh_quote(pid_file.string()) + " " + sh_quote(wrote.string()) + " $$ &\n"
                          "while [ ! -s " + sh_quote(pid_file.string()) + " ]; do sleep 0.01; done\n"
                          "exit " + std::to_string(c.open_exit),
                      /*read_stdin=*/false);
    InstallPlaces places;
    places.executable = folder / "Downloads/Q.app/Contents/MacOS/quorvale-backup";
    places.applications = applications;

    EXPECT_EQ(self_install(places), c.outcome);

    auto calls = system.calls("/usr/bin/open");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args, (std::vector<std::string>{"-n", (applications / kTargetBundleName).string()}));
    const pid_t app = static_cast<pid_t>(std::stol(read_test_file(pid_file)));
    EXPECT_TRUE(eventually([&] { return fs::exists(wrote) || !process_runs(app); }));
    EXPECT_TRUE(fs::exists(wrote)) << "the application did not get to write";
    EXPECT_TRUE(process_runs(app)) << "the application ended with its opener";
    if (process_runs(app)) ::kill(app, SIGKILL);
  }
}

}  // namespace
}  // namespace qv::test
