// The backup's own speed against the system's tools on one generated tree of 100,000 files:
// a "nothing changed" scan against `rsync -a --dry-run`, and a first full backup against `cp -a`.
// Prints the times and their ratios (ours / theirs) measured in the same run.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "app/app_state.h"
#include "app/settings.h"
#include "engine/backup_job.h"
#include "engine/backup_sources.h"
#include "engine/scan.h"
#include "fakes/app/test_home.h"
#include "fakes/common/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Makes a source tree, stores settings that name it and a plain folder as the drive, then times
// four things in turn: the backup job, cp -a, the program's own scan and an rsync dry run. The
// order matters: both scans compare the source with the copy the job left under Backup, so they
// measure an unchanged tree only after it. The job's end is learned by polling its mutex-guarded
// state.
constexpr int kTopFolders = 100, kSubFolders = 10, kFilesPerFolder = 100;  // 100,000 files

void generate_tree(const fs::path& root) {
  std::string content(1000, 'x');
  for (int top = 0; top < kTopFolders; ++top)
    for (int sub = 0; sub < kSubFolders; ++sub) {
      fs::path folder = root / ("folder " + std::to_string(top)) / ("sub " + std::to_string(sub));
      fs::create_directories(folder);
      for (int file = 0; file < kFilesPerFolder; ++file) {
        std::string name = "file " + std::to_string(file) + ".txt";
        FILE* out = std::fopen((folder / name).c_str(), "wb");
        std::fwrite(content.data(), 1, content.size(), out);
        std::fclose(out);
      }
    }
}

double seconds_of(const std::function<void()>& work) {
  auto start = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A failing command is only reported: its time still goes into the printed ratio.
void run_shell(const std::string& line) {
  if (std::system(line.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", line.c_str());
}

std::string shell_quoted(const fs::path& path) { return "'" + path.string() + "'"; }

}  // namespace

int main() {
  qv::test::TestHome home;
  qv::test::TempFolder dir("qv-bench-engine");
  fs::path source = dir / "Documents", drive = dir / "Drive", cp_target = dir / "cp-copy";
  std::printf("generating %d files...\n", kTopFolders * kSubFolders * kFilesPerFolder);
  generate_tree(source);
  fs::create_directories(drive);

  qv::Settings settings;
  settings.mode = "pick";
  settings.extra = {source.string()};
  settings.dest = qv::Dest{drive.string(), "removable", "Drive", "Backup"};
  // The job is given no settings as an argument, so they must be stored before it starts.
  qv::write_settings(settings);

  qv::AppState state = qv::new_app_state();
  double ours_copy = seconds_of([&] {
    qv::start_backup_job(state.job, state.progress);
    for (;;) {
      {
        // The lock ends with this block, before the sleep, so the job can take the mutex to change
        // its state while this loop waits.
        std::lock_guard lock(state.job->mutex);
        if (!state.job->value.running) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  if (state.job->value.error) std::printf("backup failed: %s\n", state.job->value.error->c_str());
  // cp_target does not exist yet, so cp makes it the copy of the source; were it there, the copy
  // would land in a folder inside it.
  double cp_copy = seconds_of([&] { run_shell("cp -a " + shell_quoted(source) + " " + shell_quoted(cp_target)); });

  fs::path backup = drive / "Backup";
  auto sources = qv::backup_sources(settings);
  qv::ScanResult result;
  double ours_scan = seconds_of([&] { result = qv::scan_sources(backup, sources, {}, qv::new_progress()); });
  double rsync_scan = seconds_of([&] {
    // The slash after the source makes rsync compare its contents with Backup/Documents. Without
    // it rsync would look for Backup/Documents/Documents and take every file for a new one.
    run_shell("rsync -a --dry-run " + shell_quoted(source.string() + "/") + " " + shell_quoted(backup / "Documents") + " >/dev/null");
  });

  std::printf("nothing-changed scan: ours %.3f s (%zu to copy, %llu files seen), rsync -a --dry-run %.3f s, ratio %.2f\n",
              ours_scan, result.copy.size(), static_cast<unsigned long long>(result.total_files), rsync_scan,
              ours_scan / rsync_scan);
  std::printf("first full copy:      ours %.3f s, cp -a %.3f s, ratio %.2f\n", ours_copy, cp_copy, ours_copy / cp_copy);
  return 0;
}
