// Reading and writing a record file of the largest size the program keeps (a full history).
#include <benchmark/benchmark.h>

#include "common/json_record.h"
#include "fakes/common/temp_folder.h"

namespace {

// Times the strict parse and the atomic write of one JSON text of 500 runs. Both benchmarks build
// the text before their timed loop, so its making is not counted, and both hand over the same
// bytes, since the runs differ only in their time, counted up from a fixed start.
std::string full_history() {
  qv::ojson runs = qv::ojson::array();
  for (int i = 0; i < 500; ++i) {
    runs.push_back({{"time", 1781615100 + i}, {"ok", true}, {"kind", "backup"}, {"message", "Backed up 12 files"},
                    {"dest", "/Volumes/Backup Drive"}, {"files", 12}, {"bytes", 123456789}, {"seconds", 42},
                    {"problems", qv::ojson::array({"Could not read /Users/ann/a.txt"})}, {"ejected", false},
                    {"phones", qv::ojson::array()}});
  }
  return runs.dump();
}

void BM_ParseHistory(benchmark::State& state) {
  const auto text = full_history();
  for (auto _ : state) benchmark::DoNotOptimize(qv::parse_json_strict(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseHistory)->Unit(benchmark::kMillisecond);

void BM_WriteHistoryAtomic(benchmark::State& state) {
  qv::test::TempFolder folder("qv-bench");
  const auto text = full_history();
  // Each pass writes to the same path, so after the first one the write meets a file already
  // there.
  for (auto _ : state) benchmark::DoNotOptimize(qv::write_file_atomic(folder / "history.json", text));
}
BENCHMARK(BM_WriteHistoryAtomic)->Unit(benchmark::kMillisecond);

}  // namespace
