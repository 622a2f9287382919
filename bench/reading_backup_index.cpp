// Building the backup index over a backup of 100,000 files, its memory, and the finder's latency.
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include <benchmark/benchmark.h>

#include "engine/index/backup_index.h"
#include "engine/find/file_finder.h"
#include "fakes/common/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// The four counts multiply out to the tree's size: 500 * 180 + 5 * 2000 = 100,000. Changing one
// also makes the 100k in the benchmark's name untrue.
constexpr int kFolders = 500;
constexpr int kCurrentPerFolder = 180;  // 90,000 current copies
constexpr int kSets = 5;
constexpr int kOlderPerSet = 2000;  // 10,000 older copies

void touch(const fs::path& path) { std::ofstream(path).put('x'); }

// One backup tree for the whole run: 100,000 files in current copies and dated sets.
const fs::path& backup_tree() {
  // Declared before root, whose initializer writes into it; being static, it outlives every
  // benchmark that reads the tree.
  static qv::test::TempFolder temp("qv-bench-index");
  static const fs::path root = [] {
    const fs::path backup = temp / "Backup";
    for (int folder = 0; folder < kFolders; ++folder) {
      const fs::path dir = backup / (folder % 2 ? "Documents" : "Pictures") / ("Project " + std::to_string(folder));
      fs::create_directories(dir);
      for (int file = 0; file < kCurrentPerFolder; ++file) {
        // The number stays unique across folders while a folder holds at most 1000 files. Folder
        // 1, file 42 gives 1042, and since 42 % 3 is 0 the name is report-1042.jpg.
        touch(dir / ((file % 3 ? "IMG_" : "report-") + std::to_string(folder * 1000 + file) + ".jpg"));
      }
    }
    for (int set = 0; set < kSets; ++set) {
      // The 0 before the day is fixed text, so the dates keep two digits only up to nine sets.
      const fs::path dir = backup / "Older copies" / ("2026-12-0" + std::to_string(set + 1) + " 09.00 AM") /
                           "Documents" / "Project 1";
      fs::create_directories(dir);
      for (int file = 0; file < kOlderPerSet; ++file) touch(dir / ("IMG_" + std::to_string(1000 + file) + ".jpg"));
    }
    return backup;
  }();
  return root;
}

size_t heap_in_use() { return mallinfo2().uordblks; }

long peak_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // Linux gives this in KiB, as a high-water mark of the whole process: it never falls, and it
  // includes making the tree.
  return usage.ru_maxrss;
}

long rss_now_kib() {
  long pages = 0, resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  // statm counts pages: with 4096-byte pages, 250 resident pages give 250 * 4 = 1000 KiB.
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void BM_BuildIndex100k(benchmark::State& state) {
  const fs::path& backup = backup_tree();
  const long rss_before = rss_now_kib();
  size_t entries = 0, held = 0;
  for (auto _ : state) {
    const size_t before = heap_in_use();
    const qv::IndexHandle index = qv::build_backup_index(backup, {});
    // Read while the index is still alive, so it counts what the index keeps, not what the build
    // has already freed.
    held = heap_in_use() - before;
    entries = index->entries.size();
    benchmark::DoNotOptimize(index);
  }
  state.counters["entries"] = static_cast<double>(entries);
  state.counters["index_MB"] = static_cast<double>(held) / 1e6;
  state.counters["rss_before_MB"] = static_cast<double>(rss_before) / 1e3;
  state.counters["peak_rss_MB"] = static_cast<double>(peak_rss_kib()) / 1e3;
}
// Warm file-system cache: the figure is the walk and the filing, not the disk.
BENCHMARK(BM_BuildIndex100k)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FindFiles(benchmark::State& state, const char* query) {
  // Built on the first call and shared by all three queries, outside the timed loop.
  static const qv::IndexHandle index = qv::build_backup_index(backup_tree(), {});
  size_t total = 0;
  for (auto _ : state) {
    const auto answer = qv::find_in_index(*index, query);
    total = answer["total"].get<size_t>();
    benchmark::DoNotOptimize(answer);
  }
  state.counters["hits"] = static_cast<double>(total);
}
// Only the five older sets hold this name, as folder 1's current file 1042 is a report.
BENCHMARK_CAPTURE(BM_FindFiles, one_rare_name, "img_1042.jpg")->Unit(benchmark::kMillisecond);
// Every third current file matches: 60 per folder, 30,000 in all.
BENCHMARK_CAPTURE(BM_FindFiles, common_word, "report")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FindFiles, two_words, "project 12 img")->Unit(benchmark::kMillisecond);

}  // namespace
