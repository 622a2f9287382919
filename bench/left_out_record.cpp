// Reading the record of names left out, as Home asks it at every look: a record as large as a
// backup writes (10,000 names), one of 100,000 small names, and one far larger than the program
// writes. The first read parses the file; every later one, with the file unchanged, is a status
// read of it.
#include <cstdlib>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "engine/scan/left_out_names.h"
#include "fakes/common/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// A record of `count` names, each with a source path and note of `path_bytes`.
void write_record(int count, size_t path_bytes) {
  static qv::test::TempFolder data("qv-bench-left-out");
  ::setenv("QV_APP_DATA_DIR", data.path().c_str(), 1);
  const std::string long_part(path_bytes, 'p');
  std::ofstream out(qv::left_out_json_path(), std::ios::trunc);
  out << R"({"dir":"/Volumes/Stick/Quorvale Backup","when":1,"mark":"5f0c2d9e8a7b41c3a6e2d1f09b8c7a65","format":"exfat","names":[)";
  for (int i = 0; i < count; ++i) {
    const std::string name = "/Users/ann/" + long_part + "/q" + std::to_string(i) + "?.txt";
    out << (i ? "," : "") << R"({"why":"name","rel":"Documents/q)" << i << R"(?.txt","source":")" << name
        << R"(","size":1,"files":1,"note":")" << name << R"( was not backed up."})";
  }
  out << "]}";
  out.close();
  qv::forget_left_out_names();
}

void BM_ReadLeftOut(benchmark::State& state, int count, size_t path_bytes, bool kept) {
  write_record(count, path_bytes);
  state.counters["file_MB"] = static_cast<double>(fs::file_size(qv::left_out_json_path())) / 1e6;
  size_t names = 0;
  for (auto _ : state) {
    if (!kept) qv::forget_left_out_names();
    names = qv::load_left_out_names()->names.size();
  }
  state.counters["names"] = static_cast<double>(names);
}
BENCHMARK_CAPTURE(BM_ReadLeftOut, written_10k_first, 10'000, 200, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadLeftOut, written_10k_kept, 10'000, 200, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ReadLeftOut, small_100k_first, 100'000, 0, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadLeftOut, small_100k_kept, 100'000, 0, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ReadLeftOut, far_too_large_400k, 400'000, 200, false)->Unit(benchmark::kMillisecond);

}  // namespace
