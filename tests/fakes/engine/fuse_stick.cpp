#include "fakes/engine/fuse_stick.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "fakes/common/temp_folder.h"

namespace qv::test {
namespace {

constexpr auto kDriveFreeWithin = std::chrono::seconds(60);

// Runs a program with its output in `output` (standard error on the null device) and gives its
// exit status. The FUSE driver stays behind as a daemon, so nothing waits for its pipes to close:
// the output goes through a file.
int run(const std::vector<std::string>& argv, const std::filesystem::path& output) {
  std::vector<char*> args;  // made before the fork: the child only calls what is safe there
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int null = ::open("/dev/null", O_RDWR);
    if (out < 0 || null < 0) ::_exit(127);
    ::dup2(null, 0);
    ::dup2(out, 1);
    ::dup2(null, 2);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

FuseStick::FuseStick(const std::filesystem::path& image, const std::filesystem::path& at, uintmax_t size,
                     const std::string& options, StickFormat format)
    : at_(at), options_(options), format_(format), image_(image) {
  namespace fs = std::filesystem;
  if (::geteuid() != 0) {
    why_not_ = "mounting a drive needs root here";
    return;
  }
  const bool fat = format == StickFormat::fat32;
  const std::vector<const char*> programs =
      fat ? std::vector<const char*>{"/usr/sbin/mkfs.vfat", "/usr/bin/fusefat"}
          : std::vector<const char*>{"/usr/sbin/mkfs.exfat", "/usr/sbin/mount.exfat-fuse", "/usr/sbin/losetup"};
  for (const char* program : programs) {
    if (::access(program, X_OK) != 0) {
      why_not_ = std::string(program) + " is missing (scripts/install-deps.sh installs it)";
      return;
    }
  }
  fs::create_directories(at);
  write_test_file(image, "");
  fs::resize_file(image, size);
  output_ = image.string() + ".out";
  const fs::path& output = output_;
  if (fat) {
    // fusefat reads the image itself: no loop device.
    if (run({"/usr/sbin/mkfs.vfat", "-F", "32", image.string()}, output) != 0) {
      why_not_ = "the FAT32 image could not be made";
      return;
    }
    mounted_ = mount();
    if (!mounted_) why_not_ = "the FUSE FAT driver could not mount here";
    return;
  }
  if (run({"/usr/sbin/mkfs.exfat", image.string()}, output) != 0 ||
      run({"/usr/sbin/losetup", "--find", "--show", image.string()}, output) != 0) {
    why_not_ = "no loop device for the exFAT image";
    return;
  }
  loop_device_ = read_test_file(output);
  while (!loop_device_.empty() && (loop_device_.back() == '\n' || loop_device_.back() == ' ')) loop_device_.pop_back();
  mounted_ = mount();
  if (!mounted_) why_not_ = "the FUSE exFAT driver could not mount here";
}

bool FuseStick::mount() {
  if (format_ == StickFormat::fat32) {
    // "rw+": fusefat's own word for writing; plain "rw" mounts it read-only.
    std::string options = read_only_ ? "ro" : "rw+";
    if (!options_.empty()) options += "," + options_;
    return run({"/usr/bin/fusefat", "-o", options, image_.string(), at_.string()}, output_) == 0;
  }
  std::vector<std::string> argv = {"/usr/sbin/mount.exfat-fuse"};
  const std::string options = read_only_ ? (options_.empty() ? "ro" : "ro," + options_) : options_;
  if (!options.empty()) argv.insert(argv.end(), {"-o", options});
  argv.insert(argv.end(), {loop_device_, at_.string()});
  return run(argv, output_) == 0;
}

bool FuseStick::mount_again() { return unplug() && plug_in(); }

// A program that just read the drive (the program under test scanning it after a backup) may hold
// it a moment longer: the unmount is tried again until the drive is free, as a user ejects again.
bool FuseStick::unplug() {
  if (!mounted_) return false;
  const auto until = std::chrono::steady_clock::now() + kDriveFreeWithin;
  while (run({"/bin/umount", at_.string()}, output_) != 0) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  mounted_ = false;
  return true;
}

bool FuseStick::plug_in() {
  if (mounted_ || (loop_device_.empty() && format_ == StickFormat::exfat)) return false;
  if (format_ == StickFormat::exfat && !device_let_go()) return false;
  mounted_ = mount();
  return mounted_;
}

// The exFAT driver holds its device for itself, and the driver of the mount just ended may still be
// closing it on a busy machine: a new mount would then be refused as busy.
bool FuseStick::device_let_go() const {
  const auto until = std::chrono::steady_clock::now() + kDriveFreeWithin;
  for (;;) {
    const int fd = ::open(loop_device_.c_str(), O_RDONLY | O_EXCL | O_CLOEXEC);
    if (fd >= 0) {
      ::close(fd);
      return true;
    }
    if (errno != EBUSY || std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

bool FuseStick::plug_in_again(bool read_only) {
  if (!unplug()) return false;
  read_only_ = read_only;
  return plug_in();
}

FuseStick::~FuseStick() {
  const std::filesystem::path output = "/dev/null";
  if (mounted_) run({"/bin/umount", at_.string()}, output);
  if (!loop_device_.empty()) run({"/usr/sbin/losetup", "--detach", loop_device_}, output);
}

}  // namespace qv::test
