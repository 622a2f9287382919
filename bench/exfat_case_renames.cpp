// Backups onto a real exFAT stick (an image on a loop device, mounted through the FUSE driver, as
// Linux mounts a stick a Mac formatted) after every file on the computer was renamed only in case
// (IMG_00001.JPG to img_00001.jpg). The stick ignores case, so the backup holds every file already:
// the next backup only gives the copies their new spelling, and the one after finds nothing to do.
// Every file has the same size and time, so only their names tell them apart.
//
//   bench_exfat_case_renames [--files 20000] [--per-folder 1000] [--repeats 3] [--replug]
//
// Prints the median of the repeated "nothing changed" backups, the backup after the renames and
// the median of as many after it, with their ratios to the first (at most 2x and 1.1x are wanted);
// then the same renames made by hand with nothing else, the least they can cost. Beside each, the
// processor time of the FUSE driver, which serves one request at a time, and of this process, which
// runs the backups: on a busy computer those figures hold where the wall clock does not. --replug mounts the stick again before each backup,
// as when it is plugged in for each one: the system then holds nothing of it, and every name is
// asked of the driver. Needs root and the exFAT tools, as the tests that mount a stick do.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/history.h"
#include "app/settings.h"
#include "engine/backup/backup_job.h"
#include "fakes/app/job_wait.h"
#include "fakes/app/test_home.h"
#include "fakes/common/temp_folder.h"
#include "fakes/engine/fuse_stick.h"
#include "fakes/engine/plain_folder_drives.h"

namespace {

namespace fs = std::filesystem;
constexpr time_t kFileTime = 1700000000;

void fail(const std::string& why) {
  std::fprintf(stderr, "%s\n", why.c_str());
  std::exit(1);
}

// Both times given: the FUSE exFAT driver keeps a modification time only so.
void set_file_time(const fs::path& path) {
  const struct timespec times[2] = {{kFileTime, 0}, {kFileTime, 0}};
  if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) fail("cannot set the time of " + path.string());
}

std::string name_of(size_t n, bool upper) {
  char name[32];
  std::snprintf(name, sizeof name, upper ? "IMG_%05zu.JPG" : "img_%05zu.jpg", n);
  return name;
}

fs::path folder_of(const fs::path& top, size_t n, size_t per_folder) {
  return top / ("Camera " + std::to_string(n / per_folder));
}

// The processor seconds the FUSE driver serving `mount_point` has used so far.
double driver_seconds(const fs::path& mount_point) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::ifstream cmdline(entry.path() / "cmdline");
    std::string args((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    std::replace(args.begin(), args.end(), '\0', ' ');
    if (args.find("mount.exfat-fuse") == std::string::npos || args.find(mount_point.string()) == std::string::npos)
      continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(line.substr(line.rfind(')') + 2));  // after the name, which may hold blanks
    std::string field;
    double ticks = 0;
    for (int n = 3; fields >> field && n <= 15; ++n)
      if (n >= 14) ticks += std::stod(field);  // user and system time
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
  }
  fail("cannot find the FUSE driver of " + mount_point.string());
  return 0;
}

// The processor seconds this process (which runs the backups) has used so far.
double own_seconds() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const struct timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// One backup: its seconds on the wall clock, and the processor seconds of the driver and of ours.
struct Timing {
  double wall = 0, driver = 0, own = 0;
};

class Bench {
 public:
  Bench(size_t files, size_t per_folder, bool replug) : files_(files), per_folder_(per_folder), replug_(replug) {
    env_ = qv::system_backup_environment();
    env_.phones = {};
    // The stick is small; the room check is not what is measured.
    env_.dest_space = [](const qv::Dest&) { return qv::VolumeSpace{4'000'000'000'000, 2'000'000'000'000}; };
    env_.volume_space = [](const std::string&) { return qv::VolumeSpace{4'000'000'000'000, 2'000'000'000'000}; };
    if (!stick_.mounted()) fail("no exFAT stick: " + stick_.why_not());
    qv::Settings settings;
    settings.mode = "pick";
    settings.extra = {source_.string()};
    settings.dest = qv::Dest{stick_path_.string(), "removable", "Stick", "Quorvale Backup"};
    if (auto error = qv::write_settings(settings)) fail(*error);
  }

  void make_source() {
    for (size_t n = 0; n < files_; ++n) {
      const fs::path folder = folder_of(source_, n, per_folder_);
      if (n % per_folder_ == 0) fs::create_directories(folder);
      const fs::path file = folder / name_of(n, true);
      const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (fd < 0 || ::write(fd, "sixteen bytes..\n", 16) != 16) fail("cannot write " + file.string());
      ::close(fd);
      set_file_time(file);
    }
  }

  void rename_source_in_lower_case() {
    for (size_t n = 0; n < files_; ++n) {
      const fs::path folder = folder_of(source_, n, per_folder_);
      fs::rename(folder / name_of(n, true), folder / name_of(n, false));
    }
  }

  // The renames alone, made here one after the other with nothing else: what the driver takes
  // for them.
  Timing rename_copies_back_in_upper_case() {
    const double driver_before = driver_seconds(stick_path_), own_before = own_seconds();
    const auto start = std::chrono::steady_clock::now();
    for (size_t n = 0; n < files_; ++n) {
      const fs::path folder = folder_of(stick_path_ / "Quorvale Backup" / source_.filename(), n, per_folder_);
      fs::rename(folder / name_of(n, false), folder / name_of(n, true));
    }
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
            driver_seconds(stick_path_) - driver_before, own_seconds() - own_before};
  }

  // Until copies keep their source's time on this driver, the first backup's copies get it here.
  void copies_keep_their_times() {
    for (const auto& entry : fs::recursive_directory_iterator(stick_path_ / "Quorvale Backup"))
      if (entry.is_regular_file() && entry.path().filename().string().starts_with("IMG_")) set_file_time(entry.path());
  }

  // One backup, with what it copied checked.
  Timing backup(uint64_t expect_copied) {
    if (replug_ && !stick_.mount_again()) fail("cannot mount the stick again");
    const double driver_before = driver_seconds(stick_path_), own_before = own_seconds();
    const auto start = std::chrono::steady_clock::now();
    if (auto refusal = qv::start_backup_job(state_.job, state_.progress, env_)) fail(*refusal);
    const auto job = qv::test::wait_for_job_end(state_.job, std::chrono::seconds(3600));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!job || job->error) fail("the backup failed: " + (job ? *job->error : std::string("it never ended")));
    const qv::Run run = qv::load_history().front();
    if (run.files_new + run.files_changed != expect_copied)
      fail("the backup copied " + std::to_string(run.files_new + run.files_changed) + " files, not " +
           std::to_string(expect_copied) + " (" + run.message + ")");
    return {seconds, driver_seconds(stick_path_) - driver_before, own_seconds() - own_before};
  }

  size_t files() const { return files_; }

 private:
  size_t files_, per_folder_;
  bool replug_;
  qv::test::TestHome home_;
  qv::test::TempFolder dir_{"qv-bench-case"};
  qv::test::PlainFolderDrives drives_;
  fs::path source_ = dir_.path() / "Pictures";
  fs::path stick_path_ = dir_.path() / "Volumes/Stick";
  // Under 256 MB, so the stick gets small clusters and holds many small files.
  qv::test::FuseStick stick_{dir_.path() / "stick.img", stick_path_, 250ull << 20};
  qv::AppState state_ = qv::new_app_state();
  qv::BackupEnvironment env_;
};

Timing median(const std::vector<Timing>& runs) {
  const auto middle = [&](double Timing::*part) {
    std::vector<double> values;
    for (const Timing& run : runs) values.push_back(run.*part);
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  };
  return {middle(&Timing::wall), middle(&Timing::driver), middle(&Timing::own)};
}

void print(const char* what, const Timing& run, const Timing* base, double wanted) {
  std::printf("  %-26s %7.2f s   driver %6.2f s   ours %6.2f s", what, run.wall, run.driver, run.own);
  if (base) std::printf("   %5.2fx, driver %5.2fx, ours %5.2fx", run.wall / base->wall, run.driver / base->driver, run.own / base->own);
  if (wanted > 0) std::printf(" (at most %.1fx wanted)", wanted);
  std::printf("\n");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  size_t files = 20000, per_folder = 1000;
  int repeats = 3;
  bool replug = false;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--replug") replug = true;
    else if (i + 1 < argc && option == "--files") files = std::stoul(argv[++i]);
    else if (i + 1 < argc && option == "--per-folder") per_folder = std::max<size_t>(1, std::stoul(argv[++i]));
    else if (i + 1 < argc && option == "--repeats") repeats = std::max(1, std::stoi(argv[++i]));
  }
  Bench bench(files, per_folder, replug);
  bench.make_source();
  std::printf("backups of %zu files (%zu a folder) onto an exFAT stick through FUSE%s\n", files, per_folder,
              replug ? ", plugged in again for each" : "");
  print("first backup", bench.backup(files), nullptr, 0);
  bench.copies_keep_their_times();
  std::vector<Timing> unchanged;
  for (int run = 0; run < repeats; ++run) unchanged.push_back(bench.backup(0));
  const Timing base = median(unchanged);
  print("nothing changed (median)", base, nullptr, 0);
  bench.rename_source_in_lower_case();
  const Timing renamed = bench.backup(0);
  print("after the case renames", renamed, &base, 2);
  std::vector<Timing> later;
  for (int run = 0; run < repeats; ++run) later.push_back(bench.backup(0));
  const Timing after = median(later);
  print("the ones after (median)", after, &base, 1.1);
  print("the renames alone, by hand", bench.rename_copies_back_in_upper_case(), &base, 0);
  return renamed.wall <= 2 * base.wall && after.wall <= 1.1 * base.wall ? 0 : 2;
}
