// Building the PC report over a generated home of 100,000 files: the timed walks alone, and with
// the scan estimate against a backup that already holds half of the files.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "fakes/report/report_computer.h"
#include "report/build_report.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFolders = 1000;
constexpr int kFilesPerFolder = 100;  // 100,000 files in all

void touch(const fs::path& path) {
  int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  if (fd >= 0) ::close(fd);
}

// Documents, Pictures and Downloads share the folders; the backup holds copies of even folders.
struct GeneratedHome {
  qv::test::ReportComputer pc;
  fs::path drive;

  GeneratedHome() {
    const char* tops[] = {"Documents", "Pictures", "Downloads"};
    drive = pc.add_drive("Backup Drive");
    for (int f = 0; f < kFolders; ++f) {
      const std::string top = tops[f % 3];
      const fs::path rel = fs::path(top) / ("year " + std::to_string(f / 50)) / ("album " + std::to_string(f));
      fs::create_directories(pc.home() / rel);
      if (f % 2 == 0) fs::create_directories(drive / "My Backup" / rel);
      for (int i = 0; i < kFilesPerFolder; ++i) {
        const std::string name = "IMG_" + std::to_string(i) + ".JPG";
        touch(pc.home() / rel / name);
        if (f % 2 == 0) touch(drive / "My Backup" / rel / name);
      }
    }
  }

  void with_destination(bool on) {
    pc.settings([&](qv::Settings& s) {
      if (on) s.dest = qv::Dest{drive.string(), "removable", "Backup Drive", "My Backup"};
    });
  }
};

GeneratedHome& generated_home() {
  static GeneratedHome home;  // made once for every benchmark of the run, removed at exit
  return home;
}

// Argument 0: no destination, the timed walks alone; 1: with the backup block's scan estimate.
void BM_ReportBuild(benchmark::State& state) {
  auto& home = generated_home();
  home.with_destination(state.range(0) != 0);
  for (auto _ : state) benchmark::DoNotOptimize(qv::build_report(false));
  state.SetItemsProcessed(state.iterations() * kFolders * kFilesPerFolder);
}
BENCHMARK(BM_ReportBuild)->ArgName("with_scan")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
